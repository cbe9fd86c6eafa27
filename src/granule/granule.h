// A FILE opened as hdfmdx-json reads it: what it is, from its first bytes,
// and, where it is a granule HDF4 opens, its thirty chunks, read through the
// V interface where the file keeps them as the SD interface writes them and
// else with one SD opening. The V reading's file stays open while the
// chunks are used: closed, HDF4 frees thousands of small blocks, which the
// next large allocation would first sweep.
#ifndef HDFMDX_GRANULE_H
#define HDFMDX_GRANULE_H

#include <cstdint>
#include <vector>

#include "names/chunk_names.h"
#include "granule/metadata_group.h"
#include "granule/metadata_vdatas.h"
#include "platform/file_kind.h"

class Granule {
public:
    enum Outcome {
        Read,       // the chunks are the file's (none, where it has none)
        NotGranule, // facts() says what the file is instead
        Refused,    // HDF4 does not open it, though it begins as HDF4 or netCDF files do
    };

    Outcome outcome() const { return outcome_; }
    const FileFacts &facts() const { return facts_; }
    // What became of chunk i, and the value count HDF4 gave for it.
    ChunkResult result(int i) const { return result_[i]; }
    std::int32_t count(int i) const { return count_[i]; }
    // Chunk i's text, moved out; empty for a chunk that was not taken.
    ChunkText take(int i) { return chunks_.take(i); }
    // The ECS attributes beyond the thirty (ecs_names.h), in the file's order.
    std::vector<OtherAttribute> &others() { return chunks_.others(); }

private:
    friend Granule open_granule(const char *path, const FileFacts *known);
    Outcome outcome_ = NotGranule;
    FileFacts facts_;
    VFile v_file_;
    MetadataChunks chunks_;
    ChunkResult result_[metadata_chunk_count] = {};
    std::int32_t count_[metadata_chunk_count] = {};
};

// known: the file's facts where the caller has them (a served file's).
Granule open_granule(const char *path, const FileFacts *known = nullptr);

#endif
