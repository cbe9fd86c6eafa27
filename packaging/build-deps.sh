#!/usr/bin/env bash
# Builds zlib, libjpeg-turbo and HDF4 from their release sources as static C
# libraries for one release target, with the release's hardening and
# reproducibility flags, into PREFIX (lib, include and HDF4's CMake package).
# The sources are the files packaging/deps.tsv names, each checked against
# its checksum before any is unpacked.
#
# usage: packaging/build-deps.sh TOOLCHAIN DEPS_DIR WORK_DIR PREFIX
#   TOOLCHAIN: a file of packaging/toolchains, without .cmake.
# HDFMDX_HARDENING_OMIT, where set, names measures to leave out, as for the
# tool's own build; BUILD_JOBS, where set, the jobs of each build (else
# one a core).
set -eu
target=$1 deps=$2 work=$3 prefix=$4
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/packaging/deps.sh"
check_deps "$deps"
mkdir -p "$work/sources" "$prefix"
work=$(cd "$work" && pwd) prefix=$(cd "$prefix" && pwd)
# No path of this machine goes into an object: __FILE__, debug information.
maps="-ffile-prefix-map=$work=/build -ffile-prefix-map=$prefix=/prefix"
unpack_deps "$deps" "$work/sources"
source_of() { echo "$work/sources/$(dep "$1" folder)"; }

# configure_and_install NAME SOURCE_DIR DEP [CMAKE_ARGUMENT...]: built as of
# the newest file of DEP's sources (libjpeg-turbo writes the day of its
# build into the library), so that a dependency's bytes are the same
# whatever commit of the tool builds it.
configure_and_install() {
    local name=$1 source=$2 date
    date=$(find "$(source_of "$3")" -type f -printf '%T@\n' | sort -n | tail -n 1 | cut -d . -f 1)
    shift 3
    SOURCE_DATE_EPOCH=$date cmake -S "$source" -B "$work/$name" -G "Unix Makefiles" \
        --toolchain "$top/packaging/toolchains/$target.cmake" \
        -DHDFMDX_RELEASE_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR="$prefix/lib" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_PROJECT_INCLUDE="$top/cmake/hardening.cmake" \
        -DCMAKE_C_FLAGS="$maps" -DHDFMDX_HARDENING_OMIT="${HDFMDX_HARDENING_OMIT:-}" "$@" >"$work/$name.log" 2>&1 &&
        SOURCE_DATE_EPOCH=$date cmake --build "$work/$name" -j "${BUILD_JOBS:-$(nproc)}" >>"$work/$name.log" 2>&1 &&
        SOURCE_DATE_EPOCH=$date cmake --install "$work/$name" >>"$work/$name.log" 2>&1 ||
        { tail -n 40 "$work/$name.log" >&2; return 1; }
}

configure_and_install zlib "$top/packaging/deps/zlib" zlib -DZLIB_SOURCE="$(source_of zlib)" \
    -DZLIB_VERSION="$(dep zlib version)"
configure_and_install jpeg "$(source_of libjpeg-turbo)" libjpeg-turbo -DENABLE_SHARED=OFF -DWITH_SIMD=OFF \
    -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
configure_and_install hdf4 "$(source_of hdf4)" hdf4 -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON \
    -DHDF4_BUILD_FORTRAN=OFF -DHDF4_BUILD_JAVA=OFF -DBUILD_TESTING=OFF -DHDF4_BUILD_EXAMPLES=OFF \
    -DHDF4_BUILD_TOOLS=OFF -DHDF4_BUILD_UTILS=OFF -DHDF4_BUILD_NETCDF_TOOLS=OFF -DHDF4_ENABLE_SZIP_SUPPORT=OFF \
    -DJPEG_INCLUDE_DIR="$prefix/include" -DJPEG_LIBRARY="$prefix/lib/libjpeg.a" \
    -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a"
