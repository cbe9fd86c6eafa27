#!/usr/bin/env bash
# The release's source manifest, packaging/deps.tsv: docs/building.md shows
# each of its files with its checksum and origin, README's Install table
# names its HDF4 and HDF5; a folder where a source is missing, or differs from its
# checksum, stops the release before it builds anything, naming the file.
# With DEPS_DIR (the real sources), a copy with one byte changed in HDF4's
# stops it the same way.
#
# usage: tests/deps_manifest_test.sh [DEPS_DIR]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/packaging/deps.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL $*" >&2; exit 1; }

for name in $(dep_names); do
    row="| $name $(dep "$name" version) | \`$(dep "$name" file)\` | \`$(dep "$name" sha256)\` | $(dep "$name" from) |"
    grep -qxF -- "$row" "$top/docs/building.md" || fail "docs/building.md lacks: $row"
done
inside=$(sed -n '/^## Install/,/^### /p' "$top/README.md" |
    sed -n 's/.*| \([0-9.]*\) (\([0-9.]*\)), \(linked\|compiled\) in |$/\1 \2/p' | sort -u)
[ "$inside" = "$(dep hdf4 version) $(dep hdf5 version)" ] || fail "README's Install table names HDF4 and HDF5 $inside"

# release DEPS_DIR EXPECTED_MESSAGE: the release stops with that message and builds nothing.
release() {
    local status=0
    rm -rf "$work/out"
    HDFMDX_DEPS=$1 "$top/packaging/release.sh" "$work/out" linux-x86_64 >/dev/null 2>"$work/err" || status=$?
    [ "$status" -ne 0 ] || fail "a release from $1 went on"
    [ "$(cat "$work/err")" = "$2" ] || fail "a release from $1 said: $(cat "$work/err")"
    [ -z "$(ls "$work/out")" ] || fail "a release from $1 left $(ls "$work/out")"
}
mkdir "$work/junk"
for name in $(dep_names); do echo junk >"$work/junk/$(dep "$name" file)"; done
first=$(dep_names | head -n 1)
release "$work/junk" "release: $work/junk/$(dep "$first" file) is not the source of $first $(dep "$first" version): its SHA-256 differs"
rm "$work/junk/$(dep "$first" file)"
release "$work/junk" "release: $work/junk/$(dep "$first" file), the source of $first $(dep "$first" version), is missing"

if [ -n "${1:-}" ] && [ -d "$1" ]; then
    mkdir "$work/damaged"
    for name in $(dep_names); do ln -s "$(cd "$1" && pwd)/$(dep "$name" file)" "$work/damaged/"; done
    hdf4=$work/damaged/$(dep hdf4 file)
    cp --remove-destination "$(readlink "$hdf4")" "$hdf4"
    printf 'x' | dd of="$hdf4" bs=1 seek=1000 conv=notrunc status=none
    release "$work/damaged" "release: $hdf4 is not the source of hdf4 $(dep hdf4 version): its SHA-256 differs"
fi
echo "deps: the manifest is shown and checked"
