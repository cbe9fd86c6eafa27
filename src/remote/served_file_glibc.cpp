// Serving a file by the GNU C library's cookie streams: the stream's reads
// and seeks go to the served bytes; and, for the netCDF reading's open, by
// a file in memory that holds them all. fopen_interposed.cpp or
// fopen_wrapped.cpp routes HDF4's fopen, fread and open here.
#include "remote/served_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "remote/served_fopen.h"

namespace {

const char *served_name = nullptr;
ServedBytes *served_bytes = nullptr;

struct Cursor {
    ServedBytes *bytes;
    std::uint64_t at;
    std::FILE *stream;
    Cursor *next;
};

// The served streams open now, a list through them (HDF4 opens a file once
// for each interface).
Cursor *cursors = nullptr;

Cursor *cursor_of(std::FILE *stream)
{
    for (Cursor *cursor = cursors; cursor != nullptr; cursor = cursor->next)
        if (cursor->stream == stream)
            return cursor;
    return nullptr;
}

ssize_t read_cursor(void *cookie, char *into, std::size_t size)
{
    Cursor &cursor = *static_cast<Cursor *>(cookie);
    const std::uint64_t end = cursor.bytes->size();
    if (cursor.at >= end)
        return 0;
    if (size > end - cursor.at)
        size = std::size_t(end - cursor.at);
    if (!cursor.bytes->read_at(cursor.at, reinterpret_cast<unsigned char *>(into), size)) {
        errno = EIO;
        return -1;
    }
    cursor.at += size;
    return ssize_t(size);
}

int seek_cursor(void *cookie, off64_t *offset, int whence)
{
    Cursor &cursor = *static_cast<Cursor *>(cookie);
    const std::int64_t base = whence == SEEK_SET   ? 0
                              : whence == SEEK_CUR ? std::int64_t(cursor.at)
                              : whence == SEEK_END ? std::int64_t(cursor.bytes->size())
                                                   : -1;
    if (base < 0 || base + *offset < 0) {
        errno = EINVAL;
        return -1;
    }
    cursor.at = std::uint64_t(base + *offset);
    *offset = off64_t(cursor.at);
    return 0;
}

int close_cursor(void *cookie)
{
    Cursor *cursor = static_cast<Cursor *>(cookie);
    for (Cursor **link = &cursors; *link != nullptr; link = &(*link)->next) {
        if (*link == cursor) {
            *link = cursor->next;
            break;
        }
    }
    delete cursor;
    return 0;
}

// An fread of the served stream as one read of the served bytes, where the
// stream holds none in its buffer: unbuffered, the C library would ask the
// cookie for one byte at a time (a few hundred instructions a byte).
std::size_t read_items(Cursor &cursor, void *into, std::size_t size, std::size_t count)
{
    const std::uint64_t end = cursor.bytes->size();
    const std::uint64_t left = cursor.at < end ? end - cursor.at : 0;
    const std::uint64_t items = std::min<std::uint64_t>(count, left / size);
    const std::size_t length = std::size_t(items * size);
    if (length > 0 && !cursor.bytes->read_at(cursor.at, static_cast<unsigned char *>(into), length)) {
        errno = EIO;
        return 0;
    }
    cursor.at += length;
    return std::size_t(items);
}

Cursor *read_directly(std::FILE *stream, std::size_t size)
{
    Cursor *cursor = stream == nullptr || size == 0 ? nullptr : cursor_of(stream);
    return cursor != nullptr && stream->_IO_read_ptr == stream->_IO_read_end ? cursor : nullptr;
}

} // namespace

bool files_can_be_served()
{
    return fopen_is_routed;
}

void serve_file(const char *name, ServedBytes *bytes)
{
    served_name = name;
    served_bytes = bytes;
}

std::FILE *fopen_routed(SystemFopen system_fopen, const char *name, const char *mode)
{
    if (served_name == nullptr || std::strcmp(name, served_name) != 0)
        return system_fopen(name, mode);
    if (std::strchr(mode, 'r') == nullptr || std::strchr(mode, '+') != nullptr) {
        errno = EROFS;
        return nullptr;
    }
    Cursor *cursor = new (std::nothrow) Cursor{served_bytes, 0, nullptr, nullptr};
    if (cursor == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    static const cookie_io_functions_t functions{read_cursor, nullptr, seek_cursor, close_cursor};
    std::FILE *stream = fopencookie(cursor, "r", functions);
    if (stream == nullptr) {
        delete cursor;
        return nullptr;
    }
    // Unbuffered, so that the reads are HDF4's own (a buffer's reads reach
    // past them into bytes HDF4 never wants) and each seek reaches the
    // cookie exactly.
    std::setvbuf(stream, nullptr, _IONBF, 0);
    cursor->stream = stream;
    cursor->next = cursors;
    cursors = cursor;
    return stream;
}

std::size_t fread_routed(SystemFread system_fread, void *into, std::size_t size, std::size_t count,
                         std::FILE *stream)
{
    Cursor *cursor = read_directly(stream, size);
    return cursor != nullptr ? read_items(*cursor, into, size, count) : system_fread(into, size, count, stream);
}

std::size_t fread_checked_routed(SystemFreadChecked system_fread, void *into, std::size_t room, std::size_t size,
                                 std::size_t count, std::FILE *stream)
{
    Cursor *cursor = read_directly(stream, size);
    if (cursor == nullptr)
        return system_fread(into, room, size, count, stream);
    if (count > room / size)
        std::abort(); // as the C library's check does: a buffer overflow
    return read_items(*cursor, into, size, count);
}

int open_routed(SystemOpen system_open, const char *name, int flags, va_list arguments)
{
    if (served_name == nullptr || std::strcmp(name, served_name) != 0) {
        const mode_t mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
        return system_open(name, flags, mode);
    }
    if ((flags & O_ACCMODE) != O_RDONLY) {
        errno = EROFS;
        return -1;
    }
    const std::uint64_t size = served_bytes->size();
    if (size > served_descriptor_limit) {
        errno = EFBIG;
        return -1;
    }
    const int descriptor = memfd_create("hdfmdx-served", MFD_CLOEXEC);
    if (descriptor < 0)
        return -1;
    static unsigned char block[1 << 20];
    for (std::uint64_t at = 0; at < size;) {
        const std::size_t length = std::size_t(std::min<std::uint64_t>(sizeof block, size - at));
        if (!served_bytes->read_at(at, block, length) || write(descriptor, block, length) != ssize_t(length)) {
            close(descriptor);
            errno = EIO;
            return -1;
        }
        at += length;
    }
    if (lseek(descriptor, 0, SEEK_SET) != 0) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}
