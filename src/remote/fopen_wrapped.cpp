// fopen and open for a program linked with --wrap for fopen, fopen64, open
// and open64, HDF4's archives with it (built with large-file offsets, they
// call the 64 forms): the served file's stream or descriptor, or the C
// library's own call.
#include <fcntl.h>

#include <cstdarg>
#include <cstdio>

#include "remote/served_fopen.h"

const bool fopen_is_routed = true;

extern "C" {
std::FILE *__real_fopen(const char *name, const char *mode);
std::FILE *__real_fopen64(const char *name, const char *mode);
int __real_open(const char *name, int flags, ...);
int __real_open64(const char *name, int flags, ...);
}

extern "C" std::FILE *__wrap_fopen(const char *name, const char *mode)
{
    return fopen_routed(__real_fopen, name, mode);
}

extern "C" std::FILE *__wrap_fopen64(const char *name, const char *mode)
{
    return fopen_routed(__real_fopen64, name, mode);
}

extern "C" int __wrap_open(const char *name, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int descriptor = open_routed(__real_open, name, flags, arguments);
    va_end(arguments);
    return descriptor;
}

extern "C" int __wrap_open64(const char *name, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int descriptor = open_routed(__real_open64, name, flags, arguments);
    va_end(arguments);
    return descriptor;
}
