#!/usr/bin/env bash
# README's hdfmdx-json commands, and docs/json.md's, exactly as they stand
# there: in README's "Metadata as JSON" and docs/json.md's "With jq", each
# block of commands runs in a folder holding the real granules, and where
# the page shows its output right after it, prints exactly that;
# the inventory recipe of "Many granules" gives one valid line for each
# granule of the folder, in order.
#
# usage: .ci/readme-json.sh BUILD_DIR GRANULE_FOLDER
set -eu
build=$(cd "$1" && pwd)
granules=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PATH="$build:$PATH"

# The blocks of README's "Metadata as JSON" and of docs/json.md's "With jq"
# as files: N.sh for commands, N.out for the output shown right after block
# N; each page's run in a folder of the real granules.
mkdir "$work/run"
cp "$granules"/*.hdf "$granules"/*.HDF "$work/run/"
for section in 'README.md:Metadata as JSON' 'docs/json.md:With jq'; do
    rm -rf "$work/blocks"
    mkdir "$work/blocks"
    .ci/doc-blocks.sh "${section%%:*}" "${section#*:}" sh "$work/blocks"
    for commands in "$work/blocks"/*.sh; do
        echo "+ $(cat "$commands")" >&2
        (cd "$work/run" && bash -eu "$commands") >"${commands%.sh}.got"
        if [ -f "${commands%.sh}.out" ]; then
            cmp "${commands%.sh}.out" "${commands%.sh}.got" ||
                { echo "ci: ${section%%:*} shows another output:"; cat "${commands%.sh}.got"; exit 1; } >&2
        fi
    done
done

rm -rf "$work/blocks"
mkdir "$work/blocks"
.ci/doc-blocks.sh README.md 'Many granules' sh "$work/blocks"
inventory=$(cat "$work/blocks/2.sh")
echo "+ $inventory" >&2
mkdir -p "$work/folder/granules/a b"
cp "$granules"/* "$work/folder/granules/a b/"
(cd "$work/folder" && bash -eu -c "$inventory")
expected=$(cd "$work/folder" && find granules -type f ! -name '*.expected' ! -name '*.md' | sort)
[ "$(jq -r .file "$work/folder/inventory.jsonl")" = "$expected" ] ||
    { echo "ci: the inventory's lines are not one for each granule, in order" >&2; exit 1; }
echo "ci: README's hdfmdx-json commands work as written ($(wc -l <"$work/folder/inventory.jsonl") granules in the inventory)"
