// A served file's first bytes, read as a file's are.
#include "remote/served_facts.h"

#include <algorithm>
#include <cerrno>

FileFacts recognise_served(ServedBytes &bytes)
{
    struct : ByteReader {
        ServedBytes *served;
        long read(long offset, unsigned char *into, std::size_t size) override
        {
            if (std::uint64_t(offset) >= served->size())
                return 0;
            size = std::size_t(std::min<std::uint64_t>(size, served->size() - std::uint64_t(offset)));
            if (served->read_at(std::uint64_t(offset), into, size))
                return long(size);
            errno = EIO;
            return -1;
        }
    } reader;
    reader.served = &bytes;
    return recognise_bytes(reader, bytes.size());
}
