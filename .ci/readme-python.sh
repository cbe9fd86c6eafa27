#!/usr/bin/env bash
# README's Python, exactly as it stands there: the block of "With pip" in a
# folder that holds what a user downloads, with a home folder of this
# check's own; then each block of "From Python", with the environment it
# made, in a folder of the real granules and a text file; where README
# shows its output right after a block, the block prints exactly that.
#
# usage: .ci/readme-python.sh OUT_DIR GRANULE_FOLDER
set -eu
out=$(cd "$1" && pwd)
granules=$(cd "$2" && pwd)
version=$(sed -n 's/^project(hdfmdx VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
# python3 is Debian's, whose packages (pandas) the environment then sees.
export PATH=/usr/bin:$PATH
mkdir "$HOME" "$work/download" "$work/run"

pip=$(sed -n '/^### With pip/,/^### /p' README.md | awk '/^```sh$/ { on = 1; next } /^```$/ { on = 0 } on')
echo "+ $pip" >&2
cp "$out"/* "$work/download/"
(cd "$work/download" && tar -xzf "hdfmdx-$version-linux-x86_64.tar.gz" && bash -eu -c "$pip")
grep -q '"group":"CoreMetadata"' "$work/download/sample.json"

# The blocks of "From Python": N.python, and N.out for the output shown after block N.
.ci/readme-blocks.sh 'From Python' python "$work"
cp "$granules"/*.hdf "$work/run/"
echo "a text file, not a granule" >"$work/run/notes.txt"
for block in "$work"/*.python; do
    echo "+ python: $(head -n 3 "$block" | tr '\n' ' ')..." >&2
    (cd "$work/run" && "$HOME/.venvs/hdfmdx/bin/python" "$block") >"${block%.python}.got"
    if [ -f "${block%.python}.out" ]; then
        cmp "${block%.python}.out" "${block%.python}.got" ||
            { echo "ci: README shows another output:"; cat "${block%.python}.got"; exit 1; } >&2
    fi
done
# The DataFrame: a row for each granule of the folder.
[ "$(grep -c '\.hdf' "$work/2.got")" -eq "$(ls "$work/run"/*.hdf | wc -l)" ]
echo "ci: README's Python ran as written"
