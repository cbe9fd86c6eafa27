#!/usr/bin/env bash
# The Python of README and docs/python.md, exactly as it stands there: the
# block of README's "With pip" in a folder that holds what a user
# downloads, with a home folder of this check's own; then each block of
# README's "From Python" and of docs/python.md, with the environment it
# made, in a folder of the real granules, a text file and an empty one;
# where a page shows its output right after a block, the block prints
# exactly that.
#
# usage: .ci/readme-python.sh OUT_DIR GRANULE_FOLDER
set -eu
. "$(dirname "$0")/checks.sh"
out=$(cd "$1" && pwd)
granules=$(cd "$2" && pwd)
schemas=$(cd "$2/../../schemas" && pwd) # ../shared/schemas, beside data/granules
version=$(sed -n 's/^project(hdfmdx VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
# python3 is Debian's, whose packages (pandas) the environment then sees.
export PATH=/usr/bin:$PATH
mkdir "$HOME" "$work/download" "$work/run"

mkdir "$work/pip"
.ci/doc-blocks.sh README.md 'With pip' sh "$work/pip"
pip=$(cat "$work/pip/1.sh")
echo "+ $pip" >&2
cp "$out"/* "$work/download/"
(cd "$work/download" && bash -eu -c "$pip")
holds "README's pip steps read the sample" "$work/download/sample.json" -F '"group":"CoreMetadata"'

# The blocks of README's "From Python" and of docs/python.md: N.python, and
# N.out for the output shown after block N.
for granule in "$granules"/*; do
    case $granule in *.expected | *.md) ;; *) cp "$granule" "$work/run/" ;; esac
done
echo "a text file, not a granule" >"$work/run/notes.txt"
: >"$work/run/empty.hdf"
blocks() { # PAGE SECTION
    rm -rf "$work/blocks"
    mkdir "$work/blocks"
    .ci/doc-blocks.sh "$1" "$2" python "$work/blocks"
    for block in "$work/blocks"/*.python; do
        echo "+ python: $(head -n 3 "$block" | tr '\n' ' ')..." >&2
        (cd "$work/run" && "$HOME/.venvs/hdfmdx/bin/python" "$block") >"${block%.python}.got"
        if [ -f "${block%.python}.out" ]; then
            same "$1 shows the output of its block ${block##*/}" "${block%.python}.out" "${block%.python}.got"
        fi
    done
}
blocks README.md 'From Python'
blocks docs/python.md 'A folder'
# The DataFrame: a row for each granule of the folder, whatever its name
# (the empty one failed), none for the text file.
rows=0 granules=0
for granule in "$work/run"/*; do
    [ "${granule##*/}" != notes.txt ] || continue
    granules=$((granules + 1))
    ! grep -qF "${granule##*/}" "$work/blocks/1.got" || rows=$((rows + 1))
done
! grep -qF notes.txt "$work/blocks/1.got" || { echo "ci: failed: docs/python.md's DataFrame takes the text file" >&2; exit 1; }
[ "$rows" -eq "$granules" ] || { echo "ci: failed: docs/python.md's DataFrame has $rows rows of granules for $granules granules:" >&2; show "$work/blocks/1.got"; exit 1; }
blocks docs/python.md 'Files that are no granule'
# The catalogue it writes: every file valid under STAC 1.0.0's schema of
# its type, and an Item under each extension it names too.
blocks docs/python.md 'A static STAC catalogue'
npm install --prefix "$work/ajv" --no-audit --no-fund --no-save ajv@8 ajv-formats@3 >/dev/null
stac=https://schemas.stacspec.org/v1.0.0
(cd "$work/ajv" && node "$schemas/validate.cjs" "$stac/catalog-spec/json-schema/catalog.json" "$work/run/stac/catalog.json" &&
    node "$schemas/validate.cjs" "$stac/collection-spec/json-schema/collection.json" "$work/run/stac"/*/collection.json &&
    node "$schemas/validate.cjs" "$stac/item-spec/json-schema/item.json" "$work/run/stac"/*/*/*.json)
for item in "$work/run/stac"/*/*/*.json; do
    for extension in $(jq -r '.stac_extensions[]' "$item"); do
        (cd "$work/ajv" && node "$schemas/validate.cjs" "$extension" "$item") >/dev/null 2>&1 ||
            { echo "ci: failed: $item under $extension" >&2; exit 1; }
    done
done
echo "ci: the Python of README and docs/python.md ran as written"
