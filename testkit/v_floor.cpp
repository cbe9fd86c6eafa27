// hdfmdx-v-floor: what opening a file with HDF4's V interface costs and
// nothing more (Hopen, Vstart, Vend, Hclose), the floor the benchmark holds
// hdfmdx-json's V reading against. It takes the floors' arguments, so that
// a benchmark runs them alike, and creates the output file they create.
//
//   hdfmdx-v-floor INPUT [OUTPUT]
#include <cstdio>

#include <mfhdf.h>

#include "eos5/eos5_metadata.h"

// Linked with the SD interface as hdfmdx-json is (which falls back on it),
// and with its HDF-EOS5 reading, so that the floor loads the libraries a
// run of hdfmdx-json loads and binds the same symbols.
int32 (*volatile sd_interface)(const char *, int32) = SDstart;
Eos5Metadata (*volatile eos5_reading)(const char *, std::uint64_t, ByteReader *) = read_eos5_metadata;

int main(int argc, char *argv[])
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: hdfmdx-v-floor INPUT [OUTPUT]\n");
        return 2;
    }
    std::FILE *output = argc == 3 ? std::fopen(argv[2], "w") : nullptr;
    if (argc == 3 && output == nullptr) {
        std::perror(argv[2]);
        return 2;
    }
    const int32 file = Hopen(argv[1], DFACC_READ, 0);
    if (file == FAIL) {
        std::fprintf(stderr, "Unable to open HDF file %s \n", argv[1]);
        return 1;
    }
    const bool started = Vstart(file) != FAIL;
    if (started)
        Vend(file);
    Hclose(file);
    return !started || (output != nullptr && std::fclose(output) != 0) ? 1 : 0;
}
