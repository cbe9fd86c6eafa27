// hdfmdx-chunks: the thirty metadata chunks of a file as one of hdfmdx-json's
// two readings gives them, then its other ECS attributes in the file's
// order, for the test that compares the two. Each chunk found is a line
// "NAME LENGTH", its bytes and a newline; a chunk the SD interface finds
// but cannot read is a line "NAME unread". A file the reading gives up on
// is one line saying why, and status 1.
//
//   hdfmdx-chunks sd|vdatas INPUT
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <mfhdf.h>

#include "names/chunk_names.h"
#include "granule/metadata_group.h"
#include "granule/metadata_vdatas.h"
#include "granule/other_attributes.h"

namespace {

void print_chunk(const char *name, const ChunkText &text)
{
    std::printf("%s %zu\n", name, text.size());
    std::fwrite(text.view().data(), 1, text.size(), stdout);
    std::putchar('\n');
}

const char *why(VdataOutcome outcome)
{
    switch (outcome) {
    case VdataNotOpened: return "not opened";
    case VdataNoCdfGroup: return "no CDF0.0 vgroup";
    case VdataSecondCdfGroup: return "a second CDF0.0 vgroup";
    case VdataUnexpected: return "unexpected";
    case VdataRead: break;
    }
    return "read";
}

} // namespace

int main(int argc, char *argv[])
{
    const bool sd = argc == 3 && std::strcmp(argv[1], "sd") == 0;
    if (argc != 3 || (!sd && std::strcmp(argv[1], "vdatas") != 0)) {
        std::fprintf(stderr, "usage: hdfmdx-chunks sd|vdatas INPUT\n");
        return 2;
    }
    MetadataChunks chunks;
    const SdFile sd_file(sd ? SDstart(argv[2], DFACC_READ) : FAIL);
    const VdataOutcome outcome = sd ? VdataRead : read_metadata_vdatas(open_v_file(argv[2]), chunks);
    if (sd ? !sd_file : outcome != VdataRead) {
        std::printf("%s\n", sd ? "not opened" : why(outcome));
        return 1;
    }
    for (int i = 0; i < metadata_chunk_count; ++i) {
        const char *name = metadata_chunk_name(i);
        std::int32_t count = 0;
        ChunkText text;
        const ChunkResult result = sd ? read_metadata_chunk(sd_file.id(), name, text, count)
                                      : chunks.has(i) ? ChunkTaken : ChunkAbsent;
        if (result == ChunkTaken && sd)
            print_chunk(name, text);
        else if (result == ChunkTaken)
            print_chunk(name, chunks.take(i));
        else if (result != ChunkAbsent)
            std::printf("%s unread\n", name);
    }
    if (sd)
        read_other_attributes(sd_file.id(), chunks);
    for (OtherAttribute &other : chunks.others()) {
        if (other.result == ChunkTaken)
            print_chunk(other.name.c_str(), other.text);
        else
            std::printf("%s unread\n", other.name.c_str());
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
