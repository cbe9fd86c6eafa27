#!/bin/sh
# Builds the Python wheel of one platform from its staged release folder
# (STAGE: the programs, the sample, LICENSE and THIRD-PARTY-NOTICES): the
# package of packaging/python with that folder's hdfmdx and hdfmdx-json as
# the wheel's scripts and its sample in the package, by Debian's python3-build and hatchling, into OUT_DIR.
# SOURCE_DATE_EPOCH sets the dates inside the wheel.
#
# usage: packaging/wheel.sh PLATFORM VERSION STAGE OUT_DIR
#   PLATFORM: linux-x86_64, linux-aarch64 or windows-x86_64
set -eu
platform=$1 version=$2 stage=$3 out=$4
top=$(cd "$(dirname "$0")/.." && pwd)
names=$(awk -F '\t' '!/^#/ && NF { print $1 }' "$top/packaging/programs.tsv")
case $platform in
linux-x86_64) tag=py3-none-manylinux_2_17_x86_64.manylinux2014_x86_64 folder=$stage/bin/ suffix= sample=$stage/share/hdfmdx ;;
linux-aarch64) tag=py3-none-manylinux_2_17_aarch64.manylinux2014_aarch64 folder=$stage/bin/ suffix= sample=$stage/share/hdfmdx ;;
windows-x86_64) tag=py3-none-win_amd64 folder=$stage/ suffix=.exe sample=$stage ;;
*) echo "wheel: no platform $platform" >&2; exit 2 ;;
esac
programs=
for name in $names; do programs="$programs $folder$name$suffix"; done
project=$(mktemp -d)
trap 'rm -rf "$project"' EXIT
cp -RL "$top/packaging/python/." "$project/"
cp "$stage/LICENSE" "$stage/THIRD-PARTY-NOTICES" "$project/"
mkdir "$project/programs" "$project/sample"
# shellcheck disable=SC2086
cp $programs "$project/programs/"
chmod 755 "$project/programs"/*
cp "$sample/sample.hdf" "$sample/sample.expected" "$project/sample/"
# Debian's own interpreter, which has python3-build; build 0.9 finds no
# hatchling where it is installed, so the check is skipped.
HDFMDX_VERSION=$version HDFMDX_WHEEL_TAG=$tag /usr/bin/python3 -m build --wheel --no-isolation --skip-dependency-check \
    --outdir "$out" "$project" >"$project/build.log" 2>&1 || { cat "$project/build.log" >&2; exit 1; }
chmod 644 "$out/hdfmdx-$version-$tag.whl"
