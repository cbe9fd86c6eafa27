// A file's bytes on POSIX systems: open and pread.
#include "platform/file_bytes.h"

#include <fcntl.h>
#include <unistd.h>

// Opens a file once and reads it with pread at explicit offsets, so reads depend on no shared file
// position and may come in any order.
FileBytes::FileBytes(const char *path) : descriptor_(open(path, O_RDONLY | O_CLOEXEC)) {}

FileBytes::~FileBytes()
{
    if (descriptor_ != -1)
        close(descriptor_);
}

long FileBytes::read(long offset, unsigned char *bytes, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        // After a short read of 3 of 8 bytes, the next asks for 5 at offset + 3.
        const ssize_t n = pread(descriptor_, bytes + done, size - done, off_t(offset) + off_t(done));
        if (n < 0)
            return -1;
        // End of file is no error: the caller gets a count below size, perhaps 0.
        if (n == 0)
            break;
        done += std::size_t(n);
    }
    return long(done);
}
