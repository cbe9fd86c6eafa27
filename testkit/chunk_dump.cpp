// hdfmdx-chunks: the thirty metadata chunks of a file as one of hdfmdx-json's
// two readings gives them, for the test that compares the two. Each chunk
// found is a line "NAME LENGTH", its bytes and a newline; a chunk the SD
// interface finds but cannot read is a line "NAME unread". A file the
// reading gives up on is one line saying why, and status 1.
//
//   hdfmdx-chunks sd|vdatas INPUT
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <mfhdf.h>

#include "metadata_group.h"
#include "metadata_vdatas.h"

namespace {

bool print_chunk(void *name, char *text, std::size_t length)
{
    std::printf("%s %zu\n", static_cast<const char *>(name), length);
    std::fwrite(text, 1, length, stdout);
    std::putchar('\n');
    return false;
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
    const int32 sd_id = sd ? SDstart(argv[2], DFACC_READ) : FAIL;
    const VdataOutcome outcome = sd ? VdataRead : read_metadata_vdatas(VFile(argv[2]), chunks);
    if (sd ? sd_id == FAIL : outcome != VdataRead) {
        std::printf("%s\n", sd ? "not opened" : why(outcome));
        return 1;
    }
    for (int i = 0; i < metadata_chunk_count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%s.%d", metadata_group_names[i / 10], i % 10);
        std::int32_t count = 0;
        const ChunkResult result =
            sd ? read_metadata_chunk(sd_id, name, print_chunk, name, count) : chunks.hand(i, print_chunk, name);
        if (result != ChunkTaken && result != ChunkAbsent)
            std::printf("%s unread\n", name);
    }
    if (sd)
        SDend(sd_id);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
