// fopen and open for a program linked with --wrap=fopen, --wrap=open and
// --wrap=open64, HDF4's archives with it: the served file's stream or
// descriptor, or the C library's own call.
#include <fcntl.h>

#include <cstdarg>
#include <cstdio>

#include "remote/served_fopen.h"

const bool fopen_is_routed = true;

extern "C" {
std::FILE *__real_fopen(const char *name, const char *mode);
int __real_open(const char *name, int flags, ...);
int __real_open64(const char *name, int flags, ...);
}

namespace {

mode_t mode_of(int flags, va_list arguments)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

} // namespace

extern "C" std::FILE *__wrap_fopen(const char *name, const char *mode)
{
    bool served = false;
    std::FILE *stream = open_served(name, mode, served);
    return served ? stream : __real_fopen(name, mode);
}

extern "C" int __wrap_open(const char *name, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_of(flags, arguments);
    va_end(arguments);
    bool served = false;
    const int descriptor = open_served_descriptor(name, flags, served);
    return served ? descriptor : __real_open(name, flags, mode);
}

extern "C" int __wrap_open64(const char *name, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_of(flags, arguments);
    va_end(arguments);
    bool served = false;
    const int descriptor = open_served_descriptor(name, flags, served);
    return served ? descriptor : __real_open64(name, flags, mode);
}
