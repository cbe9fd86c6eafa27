#!/usr/bin/env bash
# Builds zlib, libjpeg-turbo and HDF4 from their release sources as static C
# libraries for one release target, with the release's hardening and
# reproducibility flags, into PREFIX (lib, include and HDF4's CMake package).
#
# usage: packaging/build-deps.sh TOOLCHAIN DEPS_DIR WORK_DIR PREFIX
#   TOOLCHAIN: a file of packaging/toolchains, without .cmake.
# HDFMDX_HARDENING_OMIT, where set, names measures to leave out, as for the
# tool's own build.
set -eu
target=$1 deps=$2 work=$3 prefix=$4
top=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$work/sources" "$prefix"
work=$(cd "$work" && pwd) prefix=$(cd "$prefix" && pwd)
# No path of this machine goes into an object: __FILE__, debug information.
maps="-ffile-prefix-map=$work=/build -ffile-prefix-map=$prefix=/prefix"
tar -xjf "$deps/zlib_1.2.13.dfsg.orig.tar.bz2" -C "$work/sources"
tar -xzf "$deps/libjpeg-turbo_2.1.5.orig.tar.gz" -C "$work/sources"
tar -xzf "$deps/hdf4-4.3.1.tar.gz" -C "$work/sources"

# configure_and_install NAME SOURCE_DIR [CMAKE_ARGUMENT...]
configure_and_install() {
    local name=$1 source=$2
    shift 2
    cmake -S "$source" -B "$work/$name" -G "Unix Makefiles" --toolchain "$top/packaging/toolchains/$target.cmake" \
        -DHDFMDX_RELEASE_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR="$prefix/lib" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_PROJECT_INCLUDE="$top/cmake/hardening.cmake" \
        -DCMAKE_C_FLAGS="$maps" -DHDFMDX_HARDENING_OMIT="${HDFMDX_HARDENING_OMIT:-}" "$@" >"$work/$name.log" 2>&1 &&
        cmake --build "$work/$name" -j "$(nproc)" >>"$work/$name.log" 2>&1 &&
        cmake --install "$work/$name" >>"$work/$name.log" 2>&1 ||
        { tail -n 40 "$work/$name.log" >&2; return 1; }
}

configure_and_install zlib "$top/packaging/deps/zlib" -DZLIB_SOURCE="$work/sources/zlib-1.2.13.dfsg"
configure_and_install jpeg "$work/sources/libjpeg-turbo-2.1.5" -DENABLE_SHARED=OFF -DWITH_SIMD=OFF \
    -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
configure_and_install hdf4 "$work/sources/hdf4-4.3.1" -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON \
    -DHDF4_BUILD_FORTRAN=OFF -DHDF4_BUILD_JAVA=OFF -DBUILD_TESTING=OFF -DHDF4_BUILD_EXAMPLES=OFF \
    -DHDF4_BUILD_TOOLS=OFF -DHDF4_BUILD_UTILS=OFF -DHDF4_BUILD_NETCDF_TOOLS=OFF -DHDF4_ENABLE_SZIP_SUPPORT=OFF \
    -DJPEG_INCLUDE_DIR="$prefix/include" -DJPEG_LIBRARY="$prefix/lib/libjpeg.a" \
    -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a"
