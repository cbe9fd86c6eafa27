// Between served_file_glibc.cpp and the file that routes fopen to it.
#ifndef HDFMDX_SERVED_FOPEN_H
#define HDFMDX_SERVED_FOPEN_H

#include <cstdio>

// The stream of the served file where name is it (served is then true),
// else nullptr and served false: the caller opens name as usual.
std::FILE *open_served(const char *name, const char *mode, bool &served);

// Defined by the routing file, so that serving a file links it in.
extern const bool fopen_is_routed;

#endif
