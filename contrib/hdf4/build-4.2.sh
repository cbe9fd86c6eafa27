#!/usr/bin/env bash
# Builds HDF4 4.2 from its release source with configure and installs the C
# library (libdf and libmfhdf, shared and static, and their headers) into a
# prefix: in include and lib, or with --fedora in include/hdf and
# lib64/hdf, the layout of Fedora's hdf-devel. Its log is PREFIX/build.log.
#
# usage: contrib/hdf4/build-4.2.sh SOURCE_TARBALL PREFIX [--fedora]
set -eu
tarball=$(realpath "$1") prefix=$(realpath -m "$2")
layout=
[ "${3:-}" = --fedora ] && layout="--includedir=$prefix/include/hdf --libdir=$prefix/lib64/hdf"
mkdir -p "$prefix"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tar -xzf "$tarball" -C "$work"
source=$(find "$work" -mindepth 1 -maxdepth 1 -type d)
(
    cd "$source"
    # shellcheck disable=SC2086
    ./configure --prefix="$prefix" $layout --disable-fortran --disable-netcdf --enable-shared &&
        for part in hdf/src mfhdf/libsrc; do make -j "$(nproc)" -C "$part" && make -C "$part" install || exit 1; done
) >"$prefix/build.log" 2>&1 || { tail -n 30 "$prefix/build.log" >&2; exit 1; }
