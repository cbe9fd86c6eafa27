// The parent's stream, read and written with the system's own calls.
#include "platform/channel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

bool Channel::open() const
{
    return descriptor_ >= 0 && fcntl(descriptor_, F_GETFD) != -1;
}

bool Channel::write_all(const char *bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t wrote = write(descriptor_, bytes, size);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        bytes += wrote;
        size -= std::size_t(wrote);
    }
    return true;
}

bool Channel::read_exact(char *bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t got = read(descriptor_, bytes, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= std::size_t(got);
    }
    return true;
}

bool Channel::read_line(std::string &line, std::size_t limit)
{
    // A byte at a time: what follows the line is the next answer's bytes.
    line.clear();
    for (char c; read_exact(&c, 1);) {
        if (c == '\n')
            return true;
        if (line.size() == limit)
            return false;
        line += c;
    }
    return false;
}
