// hdfmdx-reference: a minimal reader of the thirty metadata chunks, written
// straight on the SD calls with nothing of hdfmdx's own. The tests use it as
// an oracle for damaged files, the fuzz triage as the reader that tells
// HDF4's faults from the tool's, and the benchmarks as the floor: the calls
// alone, with no output file unless one is named.
//
//   hdfmdx-reference INPUT [OUTPUT]
//   hdfmdx-reference-once INPUT [OUTPUT]
// The second, built from the same source, opens the input once for all three
// groups instead of once each; both take the same arguments, so that a
// benchmark runs them alike.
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
#ifdef REFERENCE_OPENS_ONCE
    const bool once = true;
#else
    const bool once = false;
#endif
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s INPUT [OUTPUT]\n", once ? "hdfmdx-reference-once" : "hdfmdx-reference");
        return 2;
    }
    const char *input = argv[1];
    std::FILE *output = argc == 3 ? std::fopen(argv[2], "w") : nullptr;
    if (argc == 3 && output == nullptr) {
        std::perror(argv[2]);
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
