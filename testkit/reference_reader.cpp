// hdfmdx-reference: a minimal reader of the thirty metadata chunks, written
// straight on the SD calls with nothing of hdfmdx's own. The tests use it as
// an oracle for damaged files, the fuzz triage as the reader that tells
// HDF4's faults from the tool's, and the benchmarks as the floor: the calls
// alone, with no output file unless one is named.
//
//   hdfmdx-reference [--once] INPUT [OUTPUT]
//     --once   open the input once for all three groups instead of once each
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <mfhdf.h>

static void read_chunk(int32 sd_id, const char *name, std::FILE *output)
{
    const int32 index = SDfindattr(sd_id, name);
    if (index == FAIL)
        return;
    char attr_name[H4_MAX_NC_NAME + 1];
    int32 type = 0;
    int32 count = 0;
    if (SDattrinfo(sd_id, index, attr_name, &type, &count) == FAIL) {
        std::fprintf(stderr, "SDattrinfo failed for existing attribute %s.\n", name);
        return;
    }
    const int size = DFKNTsize(type);
    char *value = count >= 0 && size > 0 ? static_cast<char *>(std::malloc(std::size_t(count) * size + 1)) : nullptr;
    if (value == nullptr) {
        std::fprintf(stderr, "Unable to allocate %d bytes for %s.\n", int(count), name);
        return;
    }
    if (SDreadattr(sd_id, index, value) == FAIL) {
        std::fprintf(stderr, "Unable to read attribute %s.\n", name);
    } else if (output != nullptr) {
        std::fwrite(value, 1, strnlen(value, std::size_t(count) * size), output);
    }
    std::free(value);
}

static int32 open_input(const char *path)
{
    const int32 sd_id = SDstart(path, DFACC_READ);
    if (sd_id == FAIL) {
        std::fprintf(stderr, "Unable to open HDF file %s \n", path);
        std::exit(1);
    }
    return sd_id;
}

int main(int argc, char *argv[])
{
    const bool once = argc > 1 && std::strcmp(argv[1], "--once") == 0;
    const int first = once ? 2 : 1;
    if (argc - first < 1 || argc - first > 2) {
        std::fprintf(stderr, "usage: hdfmdx-reference [--once] INPUT [OUTPUT]\n");
        return 2;
    }
    const char *input = argv[first];
    std::FILE *output = argc - first == 2 ? std::fopen(argv[first + 1], "w") : nullptr;
    if (argc - first == 2 && output == nullptr) {
        std::perror(argv[first + 1]);
        return 2;
    }
    int32 sd_id = once ? open_input(input) : FAIL;
    for (const char *group : {"CollectionMetadata", "CoreMetadata", "ArchiveMetadata"}) {
        if (!once)
            sd_id = open_input(input);
        for (int i = 0; i <= 9; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%s.%d", group, i);
            read_chunk(sd_id, name, output);
        }
        if (!once)
            SDend(sd_id);
    }
    if (once)
        SDend(sd_id);
    return output != nullptr && std::fclose(output) != 0 ? 1 : 0;
}
