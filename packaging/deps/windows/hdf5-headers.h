/* The Windows headers that HDF5's H5private.h includes, with the macros it
   defines before them, compiled once for HDF5's library (precompiled.cmake). */
#define WIN32_LEAN_AND_MEAN
#define NOGDI
#include <windows.h>
#include <direct.h>
#include <io.h>
#include <winsock2.h>
#include <shlwapi.h>
