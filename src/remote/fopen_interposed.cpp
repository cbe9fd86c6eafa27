// fopen as the program defines it, which the dynamic loader gives the HDF4
// libraries in place of the C library's: a served file's stream, or the C
// library's own fopen, found once.
#include <dlfcn.h>

#include <cstdio>

#include "remote/served_fopen.h"

const bool fopen_is_routed = true;

extern "C" std::FILE *fopen(const char *name, const char *mode)
{
    bool served = false;
    std::FILE *stream = open_served(name, mode, served);
    if (served)
        return stream;
    using Fopen = std::FILE *(*)(const char *, const char *);
    static const Fopen system_fopen = reinterpret_cast<Fopen>(dlsym(RTLD_NEXT, "fopen"));
    return system_fopen(name, mode);
}
