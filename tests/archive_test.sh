#!/bin/sh
# packaging/archive.sh with a tar that fails after writing part of its
# archive, and a zip that does: each fails the script and leaves no
# archive; with the real tar it packs the staged folder.
#
# usage: tests/archive_test.sh
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL $*" >&2; exit 1; }
mkdir -p stage/hdfmdx-1-linux-x86_64 stage/hdfmdx-1-windows-x86_64 out bin
echo text >stage/hdfmdx-1-linux-x86_64/README
echo text >stage/hdfmdx-1-windows-x86_64/README
# tar writes to its standard output, zip to the file it is given last.
printf '#!/bin/sh\nprintf partial\nexit 2\n' >bin/tar
printf '#!/bin/sh\nfor a; do last=$a; done\nprintf partial >"$last"\nexit 2\n' >bin/zip
chmod +x bin/tar bin/zip
export SOURCE_DATE_EPOCH=0
for name in hdfmdx-1-linux-x86_64 hdfmdx-1-windows-x86_64; do
    if PATH="$work/bin:$PATH" bash "$top/packaging/archive.sh" stage "$name" out 2>/dev/null; then
        fail "$name: a failing archiver was not noticed"
    fi
done
[ -z "$(ls out)" ] || fail "archives left: $(ls out)"
bash "$top/packaging/archive.sh" stage hdfmdx-1-linux-x86_64 out
[ "$(tar -xzOf out/hdfmdx-1-linux-x86_64.tar.gz hdfmdx-1-linux-x86_64/README)" = text ] || fail "the archive's content"
echo "archive: whole or none"
