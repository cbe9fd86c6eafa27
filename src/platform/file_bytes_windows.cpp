// A file's bytes on Windows: the C runtime's descriptors, in binary mode
// (text mode would end the file at a Ctrl-Z byte, which HDF5's signature
// holds). Paths are taken in the process's code page, as fopen and HDF4
// take them.
#include "platform/file_bytes.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

FileBytes::FileBytes(const char *path) : descriptor_(_open(path, _O_RDONLY | _O_BINARY)) {}

FileBytes::~FileBytes()
{
    if (descriptor_ != -1)
        _close(descriptor_);
}

long FileBytes::read(long offset, unsigned char *bytes, std::size_t size)
{
    if (_lseek(descriptor_, offset, SEEK_SET) != offset)
        return -1;
    std::size_t done = 0;
    while (done < size) {
        const int n = _read(descriptor_, bytes + done, unsigned(size - done));
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += std::size_t(n);
    }
    return long(done);
}
