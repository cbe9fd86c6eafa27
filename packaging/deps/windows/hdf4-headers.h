/* The Windows headers that HDF4's hdf_priv.h includes, in its order,
   compiled once for HDF4's libraries (precompiled.cmake). */
#include <winsock2.h>
#include <windows.h>
#include <direct.h>
#include <io.h>
#include <process.h>
