// fopen and open as the program defines them, which the dynamic loader
// gives the HDF4 libraries in place of the C library's (and their 64 forms,
// which a build with large-file offsets calls): the served file's stream
// or descriptor, or the C library's own call, found once.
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
