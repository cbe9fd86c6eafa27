// A build without the HDF5 library: no HDF-EOS5 granule is read.
#include "eos5/eos5_metadata.h"

Eos5Metadata read_eos5_metadata(const char *, std::uint64_t, ByteReader *) { return {}; }

bool reads_eos5() { return false; }
