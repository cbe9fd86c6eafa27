// Between served_file_glibc.cpp and the file that routes fopen and open to
// it (fopen_interposed.cpp or fopen_wrapped.cpp).
#ifndef HDFMDX_SERVED_FOPEN_H
#define HDFMDX_SERVED_FOPEN_H

#include <cstdarg>
#include <cstddef>
#include <cstdio>

using SystemFopen = std::FILE *(*)(const char *, const char *);
using SystemOpen = int (*)(const char *, int, ...);
using SystemFread = std::size_t (*)(void *, std::size_t, std::size_t, std::FILE *);
using SystemFreadChecked = std::size_t (*)(void *, std::size_t, std::size_t, std::size_t, std::FILE *);

// The served file's stream where name is it, else system_fopen's.
std::FILE *fopen_routed(SystemFopen system_fopen, const char *name, const char *mode);

// HDF4's reads of the served stream, count items of size at its position,
// read at once (fread_checked: into holds room bytes, as _FORTIFY_SOURCE's
// __fread_chk says); any other stream's by the C library's call.
std::size_t fread_routed(SystemFread system_fread, void *into, std::size_t size, std::size_t count,
                         std::FILE *stream);
std::size_t fread_checked_routed(SystemFreadChecked system_fread, void *into, std::size_t room, std::size_t size,
                                 std::size_t count, std::FILE *stream);

// For the netCDF reading, which opens and reads a descriptor: where name
// is the served file, a file in memory holding all its bytes (fetched
// whole), or -1 with errno; else system_open's. arguments hold open's
// mode where flags ask for one.
int open_routed(SystemOpen system_open, const char *name, int flags, va_list arguments);

// Defined by the routing file, so that serving a file links it in.
extern const bool fopen_is_routed;

#endif
