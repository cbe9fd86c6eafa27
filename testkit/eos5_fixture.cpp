// hdfmdx-eos5-fixture: writes an HDF-EOS5 granule for the benchmark: the
// text of METADATA as coremetadata.0, a StructMetadata.0, and DATASETS
// datasets of numbers beside them; with BYTES, before them a dataset of
// that many bytes.
//
//   hdfmdx-eos5-fixture OUTPUT METADATA DATASETS [BYTES]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "eos5_writer.h"

int main(int argc, char *argv[])
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: hdfmdx-eos5-fixture OUTPUT METADATA DATASETS [BYTES]\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    Eos5Granule granule;
    granule.datasets = {{"StructMetadata.0", "GROUP = SwathStructure\nEND_GROUP = SwathStructure\nEND\n",
                         Eos5Dataset::Fixed, 32000},
                        {"coremetadata.0", text.str(), Eos5Dataset::Fixed, text.str().size() + 1}};
    granule.extra_datasets = unsigned(std::strtoul(argv[3], nullptr, 10));
    granule.data_bytes = argc == 5 ? std::strtoull(argv[4], nullptr, 10) : 0;
    return in && write_eos5(argv[1], granule) ? 0 : 1;
}
