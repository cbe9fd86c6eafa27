// File recognition: stat for what is not a regular file, then the
// signatures of the formats a granule comes in.
#include "platform/file_kind.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "platform/file_bytes.h"

namespace {

constexpr unsigned char hdf5_signature[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};

// HDF5's superblock is at 0, or after a user block of 512 bytes times a
// power of two; the common ones are looked at.
bool has_hdf5_signature_after_user_block(ByteReader &reader)
{
    for (long offset : {512L, 1024L, 2048L}) {
        unsigned char bytes[8];
        if (reader.read(offset, bytes, sizeof bytes) != long(sizeof bytes))
            return false;
        if (std::memcmp(bytes, hdf5_signature, 8) == 0)
            return true;
    }
    return false;
}

} // namespace

FileKind signature_kind(const unsigned char *start, std::size_t size)
{
    if (size >= 4 && std::memcmp(start, "\x0e\x03\x13\x01", 4) == 0)
        return FileKind::Hdf4;
    if (size >= 8 && std::memcmp(start, hdf5_signature, 8) == 0)
        return FileKind::Hdf5;
    if (size >= 4 && std::memcmp(start, "CDF", 3) == 0 && (start[3] == 1 || start[3] == 2 || start[3] == 5))
        return FileKind::NetCdf;
    return FileKind::Other;
}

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
    FileBytes file(path);
    if (!file.valid())
        return {FileKind::Unreadable, errno};
    return recognise_bytes(file, std::uint64_t(facts.st_size));
}

bool holds_bytes(const char *path)
{
    struct stat facts {};
    return stat(path, &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_size > 0;
}

FileFacts recognise_bytes(ByteReader &reader, std::uint64_t size)
{
    unsigned char bytes[8];
    const long got = reader.read(0, bytes, sizeof bytes);
    FileFacts result;
    result.size = size;
    if (got < 0)
        result = {FileKind::Unreadable, errno, size};
    else if (got == 0)
        result = {FileKind::Empty, 0, 0};
    else if ((result.kind = signature_kind(bytes, std::size_t(got))) == FileKind::Other &&
             has_hdf5_signature_after_user_block(reader))
        result.kind = FileKind::Hdf5;
    return result;
}
