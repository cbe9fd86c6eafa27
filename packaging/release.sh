#!/usr/bin/env bash
# Builds the release artefacts from source into OUT_DIR, and SHA256SUMS over
# them: for Linux and Windows an archive of the fully static tools with
# their licence, third-party notices, README and manual pages (and on Linux
# the job array script); for node the npm package (npm pack) of the tools
# compiled to WebAssembly; for web the static site that runs them in the
# browser, as a zip; for python the wheels of the Linux and Windows
# programs (packaging/wheel.sh). Each but the wheels carries the sample
# granule. HDF4, HDF5, zlib and JPEG come from release sources in HDFMDX_DEPS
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
# Debian's acorn. Its emcc, a Python program run for every file, runs on
# Debian's Python, not the first python3 on PATH (a version manager's shim
# there costs each run more than a small file's compile).
unset EM_CACHE
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C EM_FROZEN_CACHE=1 NODE_PATH=/usr/share/nodejs EMSDK_PYTHON=/usr/bin/python3
umask 022
# Control-flow protection costs the static programs 2.2% of a small
# granule's instructions (bench/hardening.sh), and buys them nothing: the
# C libraries they link carry no CET marking, so no processor enforces it.
# HDFMDX_HARDENING_OMIT, where set (empty too), names the measures instead.
export HDFMDX_HARDENING_OMIT=${HDFMDX_HARDENING_OMIT-cf-protection}

# deps_for TOOLCHAIN: that toolchain's dependencies in $work/TOOLCHAIN, once
# a run. Where HDFMDX_DEPS_BUILT names a folder, they are taken from there
# when a run kept them, and kept there when built, but only ever as the
# bytes packaging/deps-built.tsv records for this toolchain: a second build
# that takes them builds nothing a difference could hide in.
deps_for() {
    local toolchain=$1 kept=${HDFMDX_DEPS_BUILT:+$HDFMDX_DEPS_BUILT/$1}
    [ ! -d "$work/$toolchain/prefix" ] || return 0
    if [ -n "$kept" ] && [ -d "$kept" ] && deps_recorded "$toolchain" "$kept"; then
        deps_copy "$kept" "$work/$toolchain" @DEPS@ "$work/$toolchain"
        unpack_deps "$deps" "$work/$toolchain/sources"
        echo "release: $toolchain's dependencies from $kept, the bytes recorded for this toolchain" >&2
        return 0
    fi
    "$top/packaging/build-deps.sh" "$toolchain" "$deps" "$work/$toolchain" "$work/$toolchain/prefix"
    [ -n "$kept" ] || return 0
    if deps_recorded "$toolchain" "$work/$toolchain"; then
        deps_copy "$work/$toolchain" "$kept" "$work/$toolchain" @DEPS@
    else
        mkdir -p "$HDFMDX_DEPS_BUILT"
        deps_digests "$work/$toolchain" | sed "s/^\([0-9a-f]*\)  /$toolchain\t$(deps_key "$toolchain")\t\1\t/" \
            >"$HDFMDX_DEPS_BUILT/$toolchain.tsv"
        echo "release: $toolchain's dependencies are not the bytes recorded for this toolchain in" \
            "packaging/deps-built.tsv, so they are not kept; what they are: $HDFMDX_DEPS_BUILT/$toolchain.tsv" >&2
    fi
}

# tool TOOLCHAIN BUILD_DIR CMAKE_ARGUMENT...: the tools against that toolchain's dependencies.
tool() {
    local toolchain=$1 build=$2
    shift 2
    deps_for "$toolchain"
    cmake -S "$top" -B "$build" -G "Unix Makefiles" --toolchain "$top/packaging/toolchains/$toolchain.cmake" \
        -DHDFMDX_RELEASE_PREFIX="$work/$toolchain/prefix" -DCMAKE_PREFIX_PATH=/ -DCMAKE_BUILD_TYPE=Release \
        -DHDFMDX_TESTS=OFF -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$top=/hdfmdx -ffile-prefix-map=$work=/build" \
        "$@" >"$build.log" 2>&1 &&
        cmake --build "$build" -j "${BUILD_JOBS:-$(nproc)}" --target $(program_names) >>"$build.log" 2>&1 ||
        { tail -n 40 "$build.log" >&2; return 1; }
}

# stages_of TARGET: the folders TARGET packs; toolchain_of STAGE: the
# toolchain that builds it; name_of STAGE: its folder in $work/stage.
stages_of() { case $1 in python) printf '%s\n' linux-x86_64 linux-aarch64 windows-x86_64 ;; *) echo "$1" ;; esac; }
toolchain_of() { case $1 in node | web) echo wasm32 ;; *) echo "$1" ;; esac; }
name_of() {
    case $1 in
    linux-x86_64 | linux-aarch64 | windows-x86_64) echo "hdfmdx-$version-$1" ;;
    node) echo package ;;
    web) echo "hdfmdx-$version-web" ;;
    *) echo "release: no target $1" >&2; return 2 ;;
    esac
}

# at_once COMMAND ARGUMENT...: COMMAND ARGUMENT for each ARGUMENT, all at
# once, each with its share of the cores: the builds' configure checks run
# one after another (under wine, qemu and node) and leave cores idle.
at_once() {
    local command=$1 pid status=0 pids=()
    shift
    export BUILD_JOBS=$((($(nproc) + $# - 1) / $# + 1))
    for argument; do
        "$command" "$argument" &
        pids+=("$!")
    done
    for pid in "${pids[@]}"; do wait "$pid" || status=1; done
    unset BUILD_JOBS
    return "$status"
}

# The sample granule every artefact carries, written by the fixture writer
# of the host's own build (the release is built on Linux x86_64), beside
# the other toolchains' dependencies.
sample=$work/linux-x86_64-tool
prepare() {
    [ "$1" = sample ] || { deps_for "$1"; return; }
    tool linux-x86_64 "$sample" -DHDFMDX_FULLY_STATIC=ON -DHDFMDX_HARDENING_OMIT="$HDFMDX_HARDENING_OMIT" &&
        cmake --build "$sample" -j "${BUILD_JOBS:-$(nproc)}" --target sample >>"$sample.log" 2>&1 ||
        { tail -n 40 "$sample.log" >&2; return 1; }
}

# stage STAGE: builds its tools and lays out its folder. The stages of one
# toolchain share its build folder (node's and web's tools are the same
# objects, linked for each host), and so are staged one after another
# (stages_in_turn "STAGE...").
stage() {
    local toolchain build
    toolchain=$(toolchain_of "$1")
    build=$work/$toolchain-tool
    case $1 in
    node | web)
        # The web's links take node's runs of wasm-opt (packaging/wasm-opt-once.sh).
        local wasm_opt
        wasm_opt=$(command -v wasm-opt)
        mkdir -p "$work/wasm-opt/bin" "$work/wasm-opt/runs"
        ln -sf "$top/packaging/wasm-opt-once.sh" "$work/wasm-opt/bin/wasm-opt"
        HDFMDX_WASM_OPT=$wasm_opt HDFMDX_WASM_OPT_RUNS=$work/wasm-opt/runs PATH=$work/wasm-opt/bin:$PATH \
            tool wasm32 "$build" -DHDFMDX_STATIC=ON -DHDFMDX_WASM_HOST="$1"
        ;;
    *) tool "$1" "$build" -DHDFMDX_FULLY_STATIC=ON -DHDFMDX_HARDENING_OMIT="$HDFMDX_HARDENING_OMIT" ;;
    esac
    "$top/packaging/stage.sh" "$1" "$version" "$build" "$work/$toolchain/sources" "$sample/sample" \
        "$work/stage/$(name_of "$1")"
}

stages=$(for target in $targets; do stages_of "$target"; done | sort -u)
for each in $stages; do name_of "$each" >/dev/null || exit 2; done
at_once prepare sample $(for each in $stages; do toolchain_of "$each"; done | sort -u | grep -vx linux-x86_64)
stages_in_turn() { local each; for each in $1; do stage "$each" || return 1; done; }
mapfile -t toolchains_stages < <(for each in $stages; do echo "$(toolchain_of "$each") $each"; done |
    sort -s -k 1,1 | awk '$1 != last { if (NR > 1) print line; line = $2; last = $1; next } { line = line " " $2 } END { print line }')
at_once stages_in_turn "${toolchains_stages[@]}"

for target in $targets; do
    echo "release: $target" >&2
    case $target in
    python)
        for platform in $(stages_of python); do
            "$top/packaging/wheel.sh" "$platform" "$version" "$work/stage/$(name_of "$platform")" "$out"
        done
        ;;
    node) (cd "$work/stage/package" && npm pack --quiet --pack-destination "$out" >/dev/null) ;;
    *) "$top/packaging/archive.sh" "$work/stage" "$(name_of "$target")" "$out" ;;
    esac
done

cd "$out"
find . -maxdepth 1 -type f -name "hdfmdx-$version*" -printf '%f\n' | sort | xargs sha256sum >SHA256SUMS
cat SHA256SUMS
