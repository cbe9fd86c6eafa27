// fopen, fread and open for a program linked with --wrap for fopen,
// fopen64, fread, __fread_chk, open and open64, HDF4's archives with it
// (built with large-file offsets, they call the 64 forms; with
// _FORTIFY_SOURCE, the checked fread): the served file's stream,
// descriptor or bytes, or the C library's own call.
#include <fcntl.h>

#include <cstdarg>
#include <cstdio>

#include "remote/served_fopen.h"

const bool fopen_is_routed = true;

extern "C" {
std::FILE *__real_fopen(const char *name, const char *mode);
std::FILE *__real_fopen64(const char *name, const char *mode);
std::size_t __real_fread(void *into, std::size_t size, std::size_t count, std::FILE *stream);
std::size_t __real___fread_chk(void *into, std::size_t room, std::size_t size, std::size_t count, std::FILE *stream);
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

extern "C" std::size_t __wrap_fread(void *into, std::size_t size, std::size_t count, std::FILE *stream)
{
    return fread_routed(__real_fread, into, size, count, stream);
}

extern "C" std::size_t __wrap___fread_chk(void *into, std::size_t room, std::size_t size, std::size_t count,
                                          std::FILE *stream)
{
    return fread_checked_routed(__real___fread_chk, into, room, size, count, stream);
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
