// File recognition: stat for what is not a regular file, then the
// signatures of the formats a granule comes in.
#include "file_kind.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

bool starts_with(const unsigned char *bytes, std::size_t size, const char *signature, std::size_t length)
{
    return size >= length && std::memcmp(bytes, signature, length) == 0;
}

// HDF5's superblock is at 0, or after a user block of 512 bytes times a
// power of two; the common ones are looked at.
bool has_hdf5_signature(std::FILE *file)
{
    for (long offset : {0L, 512L, 1024L, 2048L}) {
        unsigned char bytes[8];
        if (std::fseek(file, offset, SEEK_SET) != 0 || std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes)
            return false;
        if (std::memcmp(bytes, "\x89HDF\r\n\x1a\n", 8) == 0)
            return true;
    }
    return false;
}

} // namespace

FileFacts recognise_file(const char *path)
{
    struct stat facts {};
    if (stat(path, &facts) != 0)
        return {errno == ENOENT || errno == ENOTDIR ? FileKind::Missing : FileKind::Unreadable, errno};
    if (S_ISDIR(facts.st_mode))
        return {FileKind::Folder, 0};
    // A pipe or a device is read once, as a text: a byte taken here would
    // be a byte lost to it.
    if (!S_ISREG(facts.st_mode))
        return {FileKind::Other, 0};
    std::FILE *file = std::fopen(path, "rb");
    if (file == nullptr)
        return {FileKind::Unreadable, errno};
    unsigned char bytes[4];
    const std::size_t size = std::fread(bytes, 1, sizeof bytes, file);
    FileFacts result;
    if (std::ferror(file))
        result = {FileKind::Unreadable, EIO};
    else if (size == 0)
        result = {FileKind::Empty, 0};
    else if (starts_with(bytes, size, "\x0e\x03\x13\x01", 4))
        result = {FileKind::Hdf4, 0};
    else if (starts_with(bytes, size, "CDF\x01", 4) || starts_with(bytes, size, "CDF\x02", 4))
        result = {FileKind::NetCdf, 0};
    else if (has_hdf5_signature(file))
        result = {FileKind::Hdf5, 0};
    if (std::fclose(file) != 0 && result.kind != FileKind::Unreadable)
        result = {FileKind::Unreadable, errno};
    return result;
}
