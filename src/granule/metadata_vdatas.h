// The thirty metadata chunks read through HDF4's V interface. An HDF4 file
// keeps the SD interface's global attributes as vdatas of class Attr0.0 in
// its vgroup of class CDF0.0; read there, they cost little more than opening
// the file, where SDstart first builds a model of every data set. The
// reading follows the SD interface's own course through those vdatas, value
// rule and failures included, and gives up (for the caller to ask the SD
// interface) wherever the file is not laid out as the SD interface writes it.
#ifndef HDFMDX_METADATA_VDATAS_H
#define HDFMDX_METADATA_VDATAS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "names/chunk_names.h"
#include "granule/chunk_text.h"
#include "granule/hdf_handle.h"
#include "granule/metadata_group.h"

// An ECS metadata attribute beyond the thirty chunks (ecs_names.h): its
// name, and its text where result is ChunkTaken.
struct OtherAttribute {
    std::string name;
    ChunkText text;
    ChunkResult result = ChunkTaken;
    std::int32_t count = 0; // the value count HDF4 gave, for the message of a buffer not had
};

// Each chunk's text; an empty one for a chunk the file does not have. And
// the other ECS attributes, in the file's order.
class MetadataChunks {
public:
    bool has(int i) const { return bool(text_[i]); }
    // Chunk i's text, moved out.
    ChunkText take(int i) { return std::move(text_[i]); }
    // Keeps text as chunk i, unless the file gave chunk i already.
    void keep(int i, ChunkText text)
    {
        if (!text_[i])
            text_[i] = std::move(text);
    }

    void keep_other(std::string_view name, ChunkText text, ChunkResult result, std::int32_t count = 0)
    {
        others_.push_back({std::string(name), std::move(text), result, count});
    }
    std::vector<OtherAttribute> &others() { return others_; }

private:
    ChunkText text_[metadata_chunk_count];
    std::vector<OtherAttribute> others_;
};

// An HDF4 file open for reading with the V interface started, from Hopen
// and Vstart to Vend and Hclose; empty when it did not open.
int v_end(std::int32_t file_id);
using VFile = HdfHandle<v_end>;
VFile open_v_file(const char *path);

// Why the V interface did not read a file: it does not open it (a netCDF
// file, one that is not HDF4), the file has no CDF0.0 vgroup or a second
// one, or something in it is not as the SD interface writes it.
enum VdataOutcome { VdataRead, VdataNotOpened, VdataNoCdfGroup, VdataSecondCdfGroup, VdataUnexpected };

// Reads the chunks of file into chunks: VdataRead when they are what the SD
// interface gives (when it reads the file's data sets cleanly; where it
// does not, it shows no attributes at all), else the reason to ask it
// instead. A caller that keeps the file open while it uses the chunks
// allocates before HDF4 frees its many small blocks at the closing, after
// which a large allocation would first sweep them all.
VdataOutcome read_metadata_vdatas(const VFile &file, MetadataChunks &chunks);

#endif
