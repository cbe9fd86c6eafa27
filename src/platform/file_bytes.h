// A file's bytes at given offsets, read with the system's own calls: no
// stream of the C library, so nothing is allocated (a block allocated and
// freed before HDF4 opens the file moves where HDF4's thousands of
// allocations fall, and costs each of them). file_bytes_posix.cpp and
// file_bytes_windows.cpp.
#ifndef HDFMDX_FILE_BYTES_H
#define HDFMDX_FILE_BYTES_H

#include <cstddef>

#include "platform/file_kind.h"

// Owns a file open for reading; valid() is false, with errno set, when it
// did not open.
class FileBytes final : public ByteReader {
public:
    explicit FileBytes(const char *path);
    ~FileBytes();
    FileBytes(const FileBytes &) = delete;
    FileBytes &operator=(const FileBytes &) = delete;
    bool valid() const { return descriptor_ != -1; }
    // Up to size bytes from offset into bytes: how many, or -1 on an error.
    long read(long offset, unsigned char *bytes, std::size_t size) override;

private:
    int descriptor_;
};

#endif
