#!/usr/bin/env bash
# Builds HDF4 4.3 from its release source with CMake and installs the C
# library (libhdf and libmfhdf, shared and static, with HDF4's own CMake
# package) into a prefix. Its log is PREFIX/build.log.
#
# usage: contrib/hdf4/build-4.3.sh SOURCE_TARBALL PREFIX
set -eu
tarball=$(realpath "$1") prefix=$(realpath -m "$2")
mkdir -p "$prefix"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tar -xzf "$tarball" -C "$work"
source=$(find "$work" -mindepth 1 -maxdepth 1 -type d)
{
    cmake -S "$source" -B "$work/build" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
        -DHDF4_BUILD_FORTRAN=OFF -DHDF4_BUILD_JAVA=OFF -DBUILD_TESTING=OFF -DHDF4_BUILD_EXAMPLES=OFF \
        -DHDF4_ENABLE_SZIP_SUPPORT=OFF -DHDF4_BUILD_TOOLS=OFF -DHDF4_BUILD_UTILS=OFF &&
        cmake --build "$work/build" -j "$(nproc)" && cmake --install "$work/build"
} >"$prefix/build.log" 2>&1 || { tail -n 30 "$prefix/build.log" >&2; exit 1; }
