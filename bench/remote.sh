#!/bin/sh
# Granules on a server behind a 20 ms round trip (bench/remote.py): every
# real granule of GRANULES_DIR (NAME beside NAME.expected, and the HDF-EOS5
# granules of its sibling hdf-eos5, where there is one) and a granule of
# 120 MB written here, its metadata and small data sets among four large
# ones (and, where the build reads HDF-EOS5, one of as many bytes in
# HDF-EOS5, its metadata after its data), read by ranges against reading
# them whole. Needs Debian's nginx
# (or HDFMDX_NGINX) and python3-fsspec with python3-aiohttp.
#
# usage: bench/remote.sh BUILD_DIR GRANULES_DIR
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
granules=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
core=$(printf 'GROUP = INVENTORYMETADATA\n  OBJECT = SHORTNAME\n    VALUE = "LARGE"\n  END_OBJECT = SHORTNAME\nEND_GROUP = INVENTORYMETADATA\nEND\n')
"$build/testkit/hdfmdx-fixture" "$work/large.hdf" "CoreMetadata.0=$core" "ArchiveMetadata.0=A = 1
END
" --data-sets=40 --data-bytes=125829120 >/dev/null
set -- "$work/large.hdf"
if [ -x "$build/testkit/hdfmdx-eos5-fixture" ]; then
    printf '%s' "$core" >"$work/core.txt"
    "$build/testkit/hdfmdx-eos5-fixture" "$work/large.he5" "$work/core.txt" 40 125829120
    set -- "$@" "$work/large.he5"
fi
set -- "$@" --
if [ -z "${HDFMDX_NGINX:-}" ] && ! command -v nginx >/dev/null && [ ! -x /usr/sbin/nginx ]; then
    HDFMDX_NGINX=$("$top/tests/web/unpack-nginx.sh" "$work/nginx")
    export HDFMDX_NGINX
fi
for expected in "$granules"/*.expected; do
    set -- "$@" "${expected%.expected}"
done
# The real HDF-EOS5 granules beside them, where there are any.
for granule in "$granules"/../hdf-eos5/*.he5; do
    [ ! -e "$granule" ] || set -- "$@" "$granule"
done
/usr/bin/python3 "$top/bench/remote.py" "$build" "$@"
