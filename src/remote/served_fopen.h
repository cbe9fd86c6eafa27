// Between served_file_glibc.cpp and the file that routes fopen to it.
#ifndef HDFMDX_SERVED_FOPEN_H
#define HDFMDX_SERVED_FOPEN_H

#include <cstdio>
#include <cstdint>

// The most of a netCDF file that is fetched whole.
constexpr std::uint64_t served_descriptor_limit = 256ULL * 1024 * 1024;

// The stream of the served file where name is it (served is then true),
// else nullptr and served false: the caller opens name as usual.
std::FILE *open_served(const char *name, const char *mode, bool &served);

// A descriptor of the served file's bytes where name is it, for the
// netCDF reading, which opens and reads a descriptor: a file in memory
// holding them all (fetched whole), or -1 with errno. served as above.
int open_served_descriptor(const char *name, int flags, bool &served);

// Defined by the routing file, so that serving a file links it in.
extern const bool fopen_is_routed;

#endif
