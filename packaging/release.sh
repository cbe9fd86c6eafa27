#!/usr/bin/env bash
# Builds the release artefacts from source into OUT_DIR, and SHA256SUMS over
# them: for each native target an archive of the fully static tool with its
# manual page, licence, third-party notices and a short README. HDF4, zlib
# and JPEG come from release sources in HDFMDX_DEPS (default ../shared/deps)
# and are built for each target as static libraries; the tool is built by
# the project's CMake against them. Two runs from two clones of one commit
# give the same bytes: times come from the commit, paths are mapped away.
#
# usage: packaging/release.sh OUT_DIR [TARGET...]
#   TARGET: linux-x86_64, linux-aarch64, windows-x86_64; none given: all.
# Needs the cross compilers g++-aarch64-linux-gnu and g++-mingw-w64-x86-64,
# qemu-user-static and wine64 (which run a target's configure checks), zip.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { echo "usage: packaging/release.sh OUT_DIR [TARGET...]" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)
shift
targets=${*:-linux-x86_64 linux-aarch64 windows-x86_64}
deps=$(cd "${HDFMDX_DEPS:-$top/../shared/deps}" && pwd)
version=$(sed -n 's/^project(hdfmdx VERSION \([0-9.]*\)$/\1/p' "$top/CMakeLists.txt")
SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct)
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
umask 022
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for target in $targets; do
    case $target in
    linux-x86_64 | linux-aarch64 | windows-x86_64) ;;
    *) echo "release: no target $target" >&2; exit 2 ;;
    esac
    echo "release: $target" >&2
    "$top/packaging/build-deps.sh" "$target" "$deps" "$work/$target" "$work/$target/prefix"
    build=$work/$target/tool
    cmake -S "$top" -B "$build" -G "Unix Makefiles" --toolchain "$top/packaging/toolchains/$target.cmake" \
        -DHDFMDX_RELEASE_PREFIX="$work/$target/prefix" -DCMAKE_PREFIX_PATH=/ -DCMAKE_BUILD_TYPE=Release \
        -DHDFMDX_FULLY_STATIC=ON -DHDFMDX_TESTS=OFF \
        -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$top=/hdfmdx -ffile-prefix-map=$work=/build" >"$build.log" 2>&1 &&
        cmake --build "$build" -j "$(nproc)" --target hdfmdx >>"$build.log" 2>&1 ||
        { tail -n 40 "$build.log" >&2; exit 1; }
    "$top/packaging/stage.sh" "$target" "$version" "$work/$target" "$work/stage"
    "$top/packaging/archive.sh" "$work/stage" "hdfmdx-$version-$target" "$out"
done

cd "$out"
find . -maxdepth 1 -type f -name "hdfmdx-$version*" -printf '%f\n' | sort | xargs sha256sum >SHA256SUMS
cat SHA256SUMS
