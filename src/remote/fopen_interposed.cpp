// fopen and open as the program defines them, which the dynamic loader
// gives the HDF4 libraries in place of the C library's: the served file's
// stream or descriptor, or the C library's own call, found once.
#include <dlfcn.h>
#include <fcntl.h>

#include <cstdarg>
#include <cstdio>

#include "remote/served_fopen.h"

const bool fopen_is_routed = true;

namespace {

template <typename Call>
Call system_call(const char *name)
{
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

using Open = int (*)(const char *, int, ...);

int open_routed(Open system_open, const char *name, int flags, va_list arguments)
{
    const mode_t mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
    bool served = false;
    const int descriptor = open_served_descriptor(name, flags, served);
    return served ? descriptor : system_open(name, flags, mode);
}

} // namespace

extern "C" std::FILE *fopen(const char *name, const char *mode)
{
    bool served = false;
    std::FILE *stream = open_served(name, mode, served);
    if (served)
        return stream;
    using Fopen = std::FILE *(*)(const char *, const char *);
    static const Fopen system_fopen = system_call<Fopen>("fopen");
    return system_fopen(name, mode);
}

extern "C" int open(const char *name, int flags, ...)
{
    static const Open system_open = system_call<Open>("open");
    va_list arguments;
    va_start(arguments, flags);
    const int descriptor = open_routed(system_open, name, flags, arguments);
    va_end(arguments);
    return descriptor;
}

extern "C" int open64(const char *name, int flags, ...)
{
    static const Open system_open = system_call<Open>("open64");
    va_list arguments;
    va_start(arguments, flags);
    const int descriptor = open_routed(system_open, name, flags, arguments);
    va_end(arguments);
    return descriptor;
}
