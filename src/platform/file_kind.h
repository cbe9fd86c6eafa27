// What a file named on hdfmdx-json's command line is, from the file system
// and its first bytes, before any library is asked to read it: so that a
// file HDF4 refuses is named for what it is (a cut-short granule, an HDF5
// file, a folder) instead of being read as a metadata text.
#ifndef HDFMDX_FILE_KIND_H
#define HDFMDX_FILE_KIND_H

#include <cstddef>
#include <cstdint>

enum class FileKind {
    Missing,    // no such file
    Folder,     // a folder
    Unreadable, // the file system refuses it (error says why)
    Empty,      // a file of no bytes
    Hdf4,       // HDF4's signature
    Hdf5,       // HDF5's signature, at any of its places (netCDF-4, HDF-EOS5)
    NetCdf,     // a netCDF file of the classic formats, which HDF4 reads (not all of them)
    Other,      // anything else (a pipe or a device too): a metadata text, or not
};

struct FileFacts {
    FileKind kind = FileKind::Other;
    int error = 0; // errno, for Unreadable
    std::uint64_t size = 0; // a regular file's
};

FileFacts recognise_file(const char *path);

// Whether path names a regular file of at least one byte, by its status
// alone (nothing opened).
bool holds_bytes(const char *path);

// The same for a regular file of size bytes that reader reads: what its
// read(offset, bytes, size) gives is how many it read, or -1 (errno set).
class ByteReader {
public:
    virtual long read(long offset, unsigned char *bytes, std::size_t size) = 0;

protected:
    ~ByteReader() = default;
};
FileFacts recognise_bytes(ByteReader &reader, std::uint64_t size);

// Hdf4, Hdf5 or NetCdf by the signature at the start of a file (size bytes
// of it, eight at the most looked at), else Other.
FileKind signature_kind(const unsigned char *start, std::size_t size);

#endif
