// fopen for a program linked with --wrap=fopen, HDF4's archives with it:
// a served file's stream, or the C library's own fopen.
#include <cstdio>

#include "remote/served_fopen.h"

const bool fopen_is_routed = true;

extern "C" std::FILE *__real_fopen(const char *name, const char *mode);

extern "C" std::FILE *__wrap_fopen(const char *name, const char *mode)
{
    bool served = false;
    std::FILE *stream = open_served(name, mode, served);
    return served ? stream : __real_fopen(name, mode);
}
