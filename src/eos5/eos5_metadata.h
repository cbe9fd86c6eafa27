// The ECS metadata of an HDF-EOS5 granule, read with the HDF5 library:
// the datasets of its group /HDFEOS INFORMATION whose names are ECS
// metadata names (names/ecs_names.h, parse_eos5_name), each a scalar
// string whose text runs to its first zero byte, and its XML texts
// (xmlmetadata), named but not read. A file the program serves is read
// through a file driver of its own over the served bytes. A build without
// the HDF5 library (eos5_none.cpp) reads none.
#ifndef HDFMDX_EOS5_METADATA_H
#define HDFMDX_EOS5_METADATA_H

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_kind.h"

// One dataset: its text, or why it has none (error not empty).
struct Eos5Text {
    std::string name;
    // The text's size bytes then a zero byte, in a buffer from std::malloc;
    // null where error says why.
    std::unique_ptr<char, void (*)(void *)> bytes{nullptr, std::free};
    std::size_t size = 0;
    std::string error;
};

struct Eos5Metadata {
    enum Outcome {
        Read,         // texts holds every ECS dataset of the group, in name order
        NoGroup,      // an HDF5 file without /HDFEOS INFORMATION
        NotOpened,    // the HDF5 library does not open the file
        NotBuilt,     // this build does not read HDF5
    } outcome = NotBuilt;
    std::vector<Eos5Text> texts;
    std::vector<std::string> xml; // the XML datasets, in name order
};

// Whether this build reads HDF5 files at all.
bool reads_eos5();

// Reads the file at path, of size bytes, or the bytes that served reads
// where it is not null: no text is taken from a dataset that is not a
// scalar fixed-length string stored whole in the file (chunked, compressed
// or kept in other files), and the texts' strings together are no larger
// than the file (names that are links to one dataset cannot make more).
Eos5Metadata read_eos5_metadata(const char *path, std::uint64_t size, ByteReader *served = nullptr);

#endif
