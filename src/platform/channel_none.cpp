// No parent's stream on this system.
#include "platform/channel.h"

bool Channel::open() const
{
    return false;
}

bool Channel::write_all(const char *, std::size_t)
{
    return false;
}

bool Channel::read_exact(char *, std::size_t)
{
    return false;
}

bool Channel::read_line(std::string &, std::size_t)
{
    return false;
}
