// HDF-EOS5 granules for the tests, written with the HDF5 library: datasets
// in /HDFEOS INFORMATION (or another group), each a string of the given
// bytes stored as HDF-EOS5 writes its metadata, or one of the other shapes
// a granule may hold.
#ifndef HDFMDX_EOS5_WRITER_H
#define HDFMDX_EOS5_WRITER_H

#include <string>
#include <vector>

struct Eos5Dataset {
    enum Shape {
        Fixed,      // a scalar fixed-length string of size bytes (the text, then zero bytes)
        Compact,    // the same, stored in the object header
        Variable,   // a scalar variable-length string
        Numbers,    // four integers
        Chunked,    // a one-element fixed-length string, chunked and deflated
        Filtered,   // the same through filter 32000, which no library has
        Strings,    // two fixed-length strings
        SoftLink,   // a soft link, named so, to a Fixed dataset of the group's
        External,   // contiguous storage in another file
        HardLink,   // a hard link, named so, to the group's dataset that text names
    };
    std::string name;
    std::string text;
    Shape shape = Fixed;
    std::size_t size = 0; // Fixed and Compact: the string's size; 0 for the text's and a zero byte
};

struct Eos5Granule {
    std::vector<Eos5Dataset> datasets;
    std::string group = "/HDFEOS INFORMATION"; // empty: no such group
    unsigned user_block = 0;                   // bytes before the HDF5 file (0, or a power of two from 512)
    unsigned extra_datasets = 0;               // more datasets beside the metadata, in /HDFEOS/SWATHS
    std::size_t data_bytes = 0;                // a dataset of so many bytes, /HDFEOS/SWATHS/Data, before the metadata
    std::string group_elsewhere = {};          // a file whose group the group is an external link to
};

bool write_eos5(const std::string &path, const Eos5Granule &granule);

#endif
