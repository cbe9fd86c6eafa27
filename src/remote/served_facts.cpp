// A served file's bytes, read as a file's are.
#include "remote/served_facts.h"

#include <algorithm>
#include <cerrno>

long ServedReader::read(long offset, unsigned char *into, std::size_t size)
{
    if (std::uint64_t(offset) >= served_.size())
        return 0;
    // read_at takes only ranges inside the file, so size is cut to what is left: 64 bytes asked at
    // 90 of 100 become 10, a short read.
    size = std::size_t(std::min<std::uint64_t>(size, served_.size() - std::uint64_t(offset)));
    if (served_.read_at(std::uint64_t(offset), into, size))
        return long(size);
    errno = EIO;
    return -1;
}

FileFacts recognise_served(ServedBytes &bytes)
{
    ServedReader reader(bytes);
    return recognise_bytes(reader, bytes.size());
}
