#!/usr/bin/env bash
# README's "Many granules" recipe, exactly as it stands there, run from a
# folder that looks like the clone after the quick start (a build folder and
# a folder of granules): every granule, whatever its name ends in, gets its
# output by the rule of docs/names.md, equal to its expected text; a granule
# cut short is named as failed, after the tool's own message, and leaves no
# output; the other files get none.
#
# usage: .ci/recipe-many-granules.sh BUILD_DIR GRANULE_FOLDER
set -eu
. "$(dirname "$0")/checks.sh"
build=$(cd "$1" && pwd)
granules=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/blocks"
.ci/doc-blocks.sh README.md 'Many granules' sh "$work/blocks"
recipe=$(cat "$work/blocks/1.sh")
ln -s "$build" "$work/build"
mkdir -p "$work/granules/a b"
cp "$granules"/* "$work/granules/a b/"
head -c 4096 "$(ls "$granules"/MOD09GA*.hdf)" >"$work/granules/bad.hdf"
echo "not HDF" >"$work/granules/notes.hdf"
rule=$(grep '^case $granule in' docs/names.md)

echo "+ $recipe" >&2
(cd "$work" && bash -c "$recipe") 2>"$work/stderr"
[ "$(sort "$work/stderr")" = "$(printf '%s\n' 'Unable to open HDF file granules/bad.hdf ' 'failed: granules/bad.hdf')" ] ||
    { echo "ci: the recipe said: $(cat "$work/stderr")" >&2; exit 1; }
made=0
for expected in "$work/granules/a b"/*.expected; do
    granule=${expected%.expected}
    met=$(granule=$granule sh -c "$rule"'
printf %s "$met"')
    same "the recipe's text of ${granule##*/}" "$expected" "$met"
    made=$((made + 1))
done
[ "$(find "$work/granules" -name '*.met' | wc -l)" -eq "$made" ] ||
    { echo "ci: the recipe wrote outputs it should not have" >&2; exit 1; }
echo "ci: the recipe extracted $made granules exactly"
