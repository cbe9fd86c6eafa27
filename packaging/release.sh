#!/usr/bin/env bash
# Builds the release artefacts from source into OUT_DIR, and SHA256SUMS over
# them: for Linux and Windows an archive of the fully static tools with
# their licence, third-party notices, README and manual pages (and on Linux
# the job array script); for node the npm package (npm pack) of the tools
# compiled to WebAssembly; for web the static site that runs them in the
# browser, as a zip; for python the wheels of the Linux and Windows
# programs (packaging/wheel.sh). Each but the wheels carries the sample
# granule. HDF4, zlib and JPEG come from release sources in HDFMDX_DEPS
# (default ../shared/deps) and are built for each target as static
# libraries; the tool is built by the project's CMake against them. Two runs from two clones of one commit give
# the same bytes: times come from the commit, paths are mapped away.
#
# usage: packaging/release.sh OUT_DIR [TARGET...]
#   TARGET: linux-x86_64, linux-aarch64, windows-x86_64, node, web, python; none given: all.
# Needs g++-aarch64-linux-gnu, g++-mingw-w64-x86-64, qemu-user-static and
# wine64 (which run the cross builds' configure checks), emscripten, npm,
# zip and mandoc (the Windows build's manual page as text), and for the
# wheels Debian's python3-build and python3-hatchling.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { echo "usage: packaging/release.sh OUT_DIR [TARGET...]" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)
shift
targets=${*:-linux-x86_64 linux-aarch64 windows-x86_64 node web python}
deps=$(cd "${HDFMDX_DEPS:-$top/../shared/deps}" && pwd)
. "$top/packaging/deps.sh"
. "$top/packaging/programs.sh"
check_deps "$deps"
version=$(sed -n 's/^project(hdfmdx VERSION \([0-9.]*\)$/\1/p' "$top/CMakeLists.txt")
SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Emscripten's system libraries are the ones Debian's package ships built in
# its own cache, which the build only reads (frozen): building them again
# into a cache of the build's own gives the same bytes of every artefact and
# took most of the WebAssembly build's time. Linking at -O1 and above needs
# Debian's acorn.
unset EM_CACHE
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C EM_FROZEN_CACHE=1 NODE_PATH=/usr/share/nodejs
umask 022
# Control-flow protection costs the static programs 2.2% of a small
# granule's instructions (bench/hardening.sh), and buys them nothing: the
# C libraries they link carry no CET marking, so no processor enforces it.
# HDFMDX_HARDENING_OMIT, where set (empty too), names the measures instead.
export HDFMDX_HARDENING_OMIT=${HDFMDX_HARDENING_OMIT-cf-protection}

# tool TOOLCHAIN BUILD_DIR CMAKE_ARGUMENT...: the tools against that toolchain's dependencies.
tool() {
    local toolchain=$1 build=$2
    shift 2
    [ -d "$work/$toolchain/prefix" ] ||
        "$top/packaging/build-deps.sh" "$toolchain" "$deps" "$work/$toolchain" "$work/$toolchain/prefix"
    cmake -S "$top" -B "$build" -G "Unix Makefiles" --toolchain "$top/packaging/toolchains/$toolchain.cmake" \
        -DHDFMDX_RELEASE_PREFIX="$work/$toolchain/prefix" -DCMAKE_PREFIX_PATH=/ -DCMAKE_BUILD_TYPE=Release \
        -DHDFMDX_TESTS=OFF -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$top=/hdfmdx -ffile-prefix-map=$work=/build" \
        "$@" >"$build.log" 2>&1 &&
        cmake --build "$build" -j "$(nproc)" --target $(program_names) >>"$build.log" 2>&1 ||
        { tail -n 40 "$build.log" >&2; return 1; }
}

# The sample granule every artefact carries, written by the fixture writer
# of the host's own build (the release is built on Linux x86_64).
sample=$work/linux-x86_64-tool
tool linux-x86_64 "$sample" -DHDFMDX_FULLY_STATIC=ON -DHDFMDX_HARDENING_OMIT="$HDFMDX_HARDENING_OMIT"
cmake --build "$sample" -j "$(nproc)" --target sample >>"$sample.log" 2>&1 || { tail -n 40 "$sample.log" >&2; exit 1; }

# stage TARGET: builds the target's tools and lays out its folder, once a
# run; name is then the folder's name in $work/stage.
stage() {
    local target=$1 build=$work/$1-tool toolchain
    case $target in
    linux-x86_64 | linux-aarch64 | windows-x86_64) toolchain=$target name=hdfmdx-$version-$target ;;
    node) toolchain=wasm32 name=package ;;
    web) toolchain=wasm32 name=hdfmdx-$version-web ;;
    *) echo "release: no target $target" >&2; exit 2 ;;
    esac
    [ -d "$work/stage/$name" ] && return 0
    case $target in
    node | web) tool wasm32 "$build" -DHDFMDX_STATIC=ON -DHDFMDX_WASM_HOST="$target" ;;
    *) tool "$target" "$build" -DHDFMDX_FULLY_STATIC=ON -DHDFMDX_HARDENING_OMIT="$HDFMDX_HARDENING_OMIT" ;;
    esac
    "$top/packaging/stage.sh" "$target" "$version" "$build" "$work/$toolchain/sources" "$sample/sample" "$work/stage/$name"
}

for target in $targets; do
    echo "release: $target" >&2
    case $target in
    python)
        for platform in linux-x86_64 linux-aarch64 windows-x86_64; do
            stage "$platform"
            "$top/packaging/wheel.sh" "$platform" "$version" "$work/stage/$name" "$out"
        done
        ;;
    node)
        stage node
        (cd "$work/stage/$name" && npm pack --quiet --pack-destination "$out" >/dev/null)
        ;;
    *)
        stage "$target"
        "$top/packaging/archive.sh" "$work/stage" "$name" "$out"
        ;;
    esac
done

cd "$out"
find . -maxdepth 1 -type f -name "hdfmdx-$version*" -printf '%f\n' | sort | xargs sha256sum >SHA256SUMS
cat SHA256SUMS
