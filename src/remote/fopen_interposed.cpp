// fopen, fread and open as the program defines them, which the dynamic
// loader gives the HDF4 libraries in place of the C library's (and the 64
// forms, which a build with large-file offsets calls, and the checked
// fread of a build with _FORTIFY_SOURCE): the served file's stream,
// descriptor or bytes, or the C library's own call, found once.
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

} // namespace

extern "C" std::FILE *fopen(const char *name, const char *mode)
{
    static const SystemFopen system_fopen = system_call<SystemFopen>("fopen");
    return fopen_routed(system_fopen, name, mode);
}

extern "C" std::FILE *fopen64(const char *name, const char *mode)
{
    static const SystemFopen system_fopen = system_call<SystemFopen>("fopen64");
    return fopen_routed(system_fopen, name, mode);
}

extern "C" std::size_t fread(void *into, std::size_t size, std::size_t count, std::FILE *stream)
{
    static const SystemFread system_fread = system_call<SystemFread>("fread");
    return fread_routed(system_fread, into, size, count, stream);
}

extern "C" std::size_t __fread_chk(void *into, std::size_t room, std::size_t size, std::size_t count,
                                   std::FILE *stream)
{
    static const SystemFreadChecked system_fread = system_call<SystemFreadChecked>("__fread_chk");
    return fread_checked_routed(system_fread, into, room, size, count, stream);
}

extern "C" int open(const char *name, int flags, ...)
{
    static const SystemOpen system_open = system_call<SystemOpen>("open");
    va_list arguments;
    va_start(arguments, flags);
    const int descriptor = open_routed(system_open, name, flags, arguments);
    va_end(arguments);
    return descriptor;
}

extern "C" int open64(const char *name, int flags, ...)
{
    static const SystemOpen system_open = system_call<SystemOpen>("open64");
    va_list arguments;
    va_start(arguments, flags);
    const int descriptor = open_routed(system_open, name, flags, arguments);
    va_end(arguments);
    return descriptor;
}
