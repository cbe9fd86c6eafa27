#!/usr/bin/env bash
# Builds zlib, libjpeg-turbo, HDF4 and HDF5 from their release sources as
# static C libraries for one release target, with the release's hardening
# and reproducibility flags, into PREFIX (lib, include and HDF4's CMake
# package). Of HDF5, the C library alone: no tools, high-level, C++ or
# Fortran library, no compression filters (the reading takes no chunked
# dataset), no thread safety.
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

# configure NAME SOURCE_DIR DEP [CMAKE_ARGUMENT...], then build or
# build_and_install NAME DEP: built as of the newest file of DEP's sources
# (libjpeg-turbo writes the day of its build into the library), so that a
# dependency's bytes are the same whatever commit of the tool builds it.
as_of() { find "$(source_of "$1")" -type f -printf '%T@\n' | sort -n | tail -n 1 | cut -d . -f 1; }
configure() {
    local name=$1 source=$2 date
    date=$(as_of "$3")
    shift 3
    SOURCE_DATE_EPOCH=$date cmake -S "$source" -B "$work/$name" -G "Unix Makefiles" \
        --toolchain "$top/packaging/toolchains/$target.cmake" \
        -DHDFMDX_RELEASE_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR="$prefix/lib" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_PROJECT_INCLUDE="$top/cmake/hardening.cmake" \
        -DCMAKE_C_FLAGS="$maps" -DHDFMDX_HARDENING_OMIT="${HDFMDX_HARDENING_OMIT:-}" "$@" >"$work/$name.log" 2>&1 ||
        { tail -n 40 "$work/$name.log" >&2; return 1; }
}
# build NAME DEP [TARGET]: NAME's build (of TARGET alone, where given).
build() {
    local date
    date=$(as_of "$2")
    SOURCE_DATE_EPOCH=$date cmake --build "$work/$1" -j "${BUILD_JOBS:-$(nproc)}" ${3:+--target "$3"} >>"$work/$1.log" 2>&1 ||
        { tail -n 40 "$work/$1.log" >&2; return 1; }
}
build_and_install() {
    build "$1" "$2" || return 1
    SOURCE_DATE_EPOCH=$(as_of "$2") cmake --install "$work/$1" >>"$work/$1.log" 2>&1 ||
        { tail -n 40 "$work/$1.log" >&2; return 1; }
}

# Each library's configure checks are a compiler run each, one after
# another (for WebAssembly a link, some run under node: four minutes of
# emcc for HDF5's, half a minute for HDF4's): where packaging/checks holds
# a library's results for this toolchain under the key of this machine's
# (checks_key), CMake starts from them (seed NAME sets seed) and runs none.
# Each configure writes its results to WORK_DIR/TOOLCHAIN-NAME.cmake
# (record_checks NAME PATTERN: the cache entries whose names start so);
# HDFMDX_RUN_CHECKS=1 runs them all.
checks_key=$(checks_key "$target")
seed() {
    local checks=$top/packaging/checks/$target-$1.cmake
    seed=()
    [ "${HDFMDX_RUN_CHECKS:-}" = 1 ] || [ ! -f "$checks" ] || [ -z "$checks_key" ] ||
        ! grep -qxF "# key: $checks_key" "$checks" || seed=(-C "$checks")
}
record_checks() {
    {
        echo "# The configure checks of $1 for the $target toolchain, as CMake's initial"
        echo "# cache (packaging/build-deps.sh): written by a configure that ran them."
        echo "# key: $checks_key"
        grep -E "^($2)[A-Za-z0-9_]*:INTERNAL=" "$work/$1/CMakeCache.txt" |
            sed 's/^\([^:]*\):INTERNAL=\(.*\)$/set(\1 "\2" CACHE INTERNAL "")/'
    } >"$work/$target-$1.cmake"
}

configure zlib "$top/packaging/deps/zlib" zlib -DZLIB_SOURCE="$(source_of zlib)" -DZLIB_VERSION="$(dep zlib version)"
build_and_install zlib zlib
# Of libjpeg-turbo, the static library and the four headers of its API:
# HDF4 is given their paths, and its programs, half of its build (for
# WebAssembly, three quarters), are not built.
seed jpeg
configure jpeg "$(source_of libjpeg-turbo)" libjpeg-turbo "${seed[@]}" -DENABLE_SHARED=OFF -DWITH_SIMD=OFF \
    -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
record_checks jpeg 'HAVE_|SIZE_T|UNSIGNED_LONG|INLINE_WORKS'
build jpeg libjpeg-turbo jpeg-static
mkdir -p "$prefix/lib" "$prefix/include"
install -m 644 "$work/jpeg/libjpeg.a" "$prefix/lib/"
install -m 644 "$work/jpeg/jconfig.h" "$(source_of libjpeg-turbo)/jerror.h" "$(source_of libjpeg-turbo)/jmorecfg.h" \
    "$(source_of libjpeg-turbo)/jpeglib.h" "$prefix/include/"
# For Windows, the Windows headers that take most of each HDF4 and HDF5
# file's compile with MinGW-w64 are compiled once for each library.
hdf4_headers=() hdf5_headers=()
if [ "$target" = windows-x86_64 ]; then
    hdf4_headers=(-DCMAKE_PROJECT_HDF4_INCLUDE="$top/packaging/deps/windows/precompiled.cmake")
    hdf5_headers=(-DCMAKE_PROJECT_HDF5_INCLUDE="$top/packaging/deps/windows/precompiled.cmake")
fi
seed hdf4
configure hdf4 "$(source_of hdf4)" hdf4 "${seed[@]}" "${hdf4_headers[@]}" -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON \
    -DHDF4_BUILD_FORTRAN=OFF -DHDF4_BUILD_JAVA=OFF -DBUILD_TESTING=OFF -DHDF4_BUILD_EXAMPLES=OFF \
    -DHDF4_BUILD_TOOLS=OFF -DHDF4_BUILD_UTILS=OFF -DHDF4_BUILD_NETCDF_TOOLS=OFF -DHDF4_ENABLE_SZIP_SUPPORT=OFF \
    -DJPEG_INCLUDE_DIR="$prefix/include" -DJPEG_LIBRARY="$prefix/lib/libjpeg.a" \
    -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a"
record_checks hdf4 'H4_|HAVE_'
build_and_install hdf4 hdf4
# WebAssembly has no floating-point exceptions, and Emscripten's fenv.h no
# FE_INVALID, which HDF5 clears after it probes the float types: clearing
# none is the same.
hdf5_flags=$maps
[ "$target" != wasm32 ] || hdf5_flags="$maps -DFE_INVALID=0"
seed hdf5
# Of HDF5, at -O2 (as Debian builds it) and without its warnings, which
# nothing reads: its build is the release's longest.
configure hdf5 "$(source_of hdf5)" hdf5 "${seed[@]}" "${hdf5_headers[@]}" -DCMAKE_C_FLAGS="$hdf5_flags" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DHDF5_DISABLE_COMPILER_WARNINGS=ON -DBUILD_SHARED_LIBS=OFF \
    -DBUILD_STATIC_LIBS=ON -DBUILD_TESTING=OFF -DHDF5_BUILD_TOOLS=OFF -DHDF5_BUILD_UTILS=OFF -DHDF5_BUILD_EXAMPLES=OFF \
    -DHDF5_BUILD_HL_LIB=OFF -DHDF5_BUILD_CPP_LIB=OFF -DHDF5_BUILD_FORTRAN=OFF -DHDF5_BUILD_JAVA=OFF \
    -DHDF5_ENABLE_Z_LIB_SUPPORT=OFF -DHDF5_ENABLE_SZIP_SUPPORT=OFF -DHDF5_ENABLE_THREADSAFE=OFF \
    -DHDF5_ENABLE_EMBEDDED_LIBINFO=OFF
record_checks hdf5 'H5_|HAVE_|CLOCK_|DEV_T_|SYSTEM_SCOPE_|INCLUDE_'
# The library holds a description of its build (its paths and flags), which
# with the option above nothing prints: it is made empty, as HDF5's own
# template for no description has it, so that no path of this machine is in
# the library.
cp "$(source_of hdf5)/src/H5build_settings.off.c.in" "$work/hdf5/src/H5build_settings.c"
build_and_install hdf5 hdf5
