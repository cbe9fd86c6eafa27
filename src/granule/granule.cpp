// Opening a FILE for hdfmdx-json: the V reading first where the file is
// HDF4's, the SD interface where that reading gives up or the file is
// netCDF's.
#include "granule/granule.h"

#include <utility>

#include <mfhdf.h>

#include "granule/other_attributes.h"

Granule open_granule(const char *path, const FileFacts *known)
{
    Granule granule;
    granule.facts_ = known != nullptr ? *known : recognise_file(path);
    if (granule.facts_.kind != FileKind::Hdf4 && granule.facts_.kind != FileKind::NetCdf)
        return granule;
    if (granule.facts_.kind == FileKind::Hdf4) {
        granule.v_file_ = open_v_file(path);
        if (read_metadata_vdatas(granule.v_file_, granule.chunks_) == VdataRead) {
            for (int i = 0; i < metadata_chunk_count; ++i)
                granule.result_[i] = granule.chunks_.has(i) ? ChunkTaken : ChunkAbsent;
            granule.outcome_ = Granule::Read;
            return granule;
        }
        granule.v_file_ = VFile();
        granule.chunks_ = MetadataChunks();
    }
    const SdFile sd(SDstart(path, DFACC_READ));
    if (!sd) {
        granule.outcome_ = Granule::Refused;
        return granule;
    }
    for (int i = 0; i < metadata_chunk_count; ++i) {
        ChunkText text;
        granule.result_[i] = read_metadata_chunk(sd.id(), metadata_chunk_name(i), text, granule.count_[i]);
        granule.chunks_.keep(i, std::move(text));
    }
    read_other_attributes(sd.id(), granule.chunks_);
    granule.outcome_ = Granule::Read;
    return granule;
}
