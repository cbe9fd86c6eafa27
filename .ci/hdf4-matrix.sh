#!/usr/bin/env bash
# The tool against the other HDF4 installations its users have, beside the
# Debian libhdf4-dev that the README's commands use: Debian's alt variant
# (unpacked into a prefix, so that the system's dev package stays), HDF4
# 4.3.1 built with CMake (shared and static), and 4.2.16 built with
# configure in the layout of Fedora's hdf-devel. Then a prefix that mixes
# the headers of one version with the libraries of another must not configure.
#
# The builds (build) may run beside other work, at a low priority; the
# checks (check), whose suites have tests bounded in time, run alone.
#
# usage: .ci/hdf4-matrix.sh build DEPS_DIR WORK_DIR
#        .ci/hdf4-matrix.sh check WORK_DIR (then removes WORK_DIR)
set -eu
mode=$1
if [ "$mode" = check ]; then
    work=$(cd "$2" && pwd)
    trap 'rm -rf "$work"' EXIT
    for build in alt 4.3.1 4.3.1-static 4.2.16; do
        .ci/hdf4-check.sh check "$work/build-$build"
    done
    depends=$(dpkg-deb -f "$work"/build-alt/hdfmdx_*.deb Depends)
    echo "ci: the package built on the alt variant depends on: $depends"
    grep -q 'libhdf4-0-alt' <<<"$depends" || { echo "ci: the package does not depend on libhdf4-0-alt" >&2; exit 1; }
    # Headers of 4.3.1 beside the libraries of 4.2.16 in one prefix.
    mkdir -p "$work/mixed/include" "$work/mixed/lib"
    cp "$work/4.3.1/include/"*.h "$work/mixed/include/"
    cp -P "$work/4.2.16/lib64/hdf/"lib*.so* "$work/mixed/lib/"
    if cmake -S . -B "$work/build-mixed" -DHDF4_ROOT="$work/mixed" >"$work/mixed.log" 2>&1; then
        echo "ci: a prefix of mixed versions configured" >&2
        exit 1
    fi
    grep -A 5 'CMake Error' "$work/mixed.log"
    tr -s ' \n' '  ' <"$work/mixed.log" | grep -q 'headers and libraries of different versions' ||
        { echo "ci: the mixed prefix failed without naming the mixture" >&2; exit 1; }
    exit 0
fi
deps=$(cd "$2" && pwd)
mkdir -p "$3"
work=$(cd "$3" && pwd)
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -q --no-remove --no-upgrade libjpeg-dev zlib1g-dev libtirpc-dev libhdf4-0-alt dpkg-dev ccache >/dev/null
# The four builds of the tool share a compiler cache of this run's own: a
# translation unit that includes no HDF4 header compiles to the same object
# against each installation, and one that does misses the cache and is
# compiled again (as does the file of the paths the suites run, which
# names its build folder: tests/built.h). Paths under $work
# are hashed relative to the build folder; the objects' debug information
# may name the first build's folder.
export CCACHE_DIR="$work/ccache" CCACHE_BASEDIR="$work" CCACHE_NOHASHDIR=true
cached=-DCMAKE_CXX_COMPILER_LAUNCHER=ccache

# Debian's alt variant: its runtime installs beside libhdf4-0; its dev
# package is unpacked, with the links to the runtime that installing it makes.
(cd "$work" && apt-get download libhdf4-alt-dev >/dev/null)
dpkg-deb -x "$work"/libhdf4-alt-dev_*.deb "$work/alt"
for library in dfalt mfhdfalt; do
    ln -sf "/usr/lib/lib$library.so.0" "$work/alt/usr/lib/lib$library.so"
done
.ci/hdf4-check.sh build "$work/build-alt" 4.2.15 -DHDF4_ROOT="$work/alt/usr" "$cached"
cpack --config "$work/build-alt/CPackConfig.cmake" -B "$work/build-alt" >/dev/null

# 4.3.1 with CMake: libhdf and libmfhdf, shared and static, and its own CMake package.
contrib/hdf4/build-4.3.sh "$deps/hdf4-4.3.1.tar.gz" "$work/4.3.1"
.ci/hdf4-check.sh build "$work/build-4.3.1" 4.3.1 -DCMAKE_PREFIX_PATH="$work/4.3.1" "$cached"
.ci/hdf4-check.sh build "$work/build-4.3.1-static" 4.3.1 -DCMAKE_PREFIX_PATH="$work/4.3.1" -DHDFMDX_STATIC=ON "$cached"

# 4.2.16 with configure, in Fedora's layout: include/hdf and lib64/hdf.
contrib/hdf4/build-4.2.sh "$deps/hdf4-4.2.16-2.tar.gz" "$work/4.2.16" --fedora
.ci/hdf4-check.sh build "$work/build-4.2.16" 4.2.16 -DHDF4_ROOT="$work/4.2.16" "$cached"
ccache --show-stats | sed -n 's/^ *Hits: */ci: the compiler cache of the four builds: hits /p'
