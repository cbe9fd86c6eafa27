#!/usr/bin/env bash
# README's Install commands for Linux, exactly as they stand there, in a
# folder that holds what a user downloads (the artefacts of OUT_DIR) and the
# granule the commands name: the checksums hold, the archive unpacks, and
# the program gives the granule's expected text.
#
# usage: .ci/install-check.sh OUT_DIR GRANULE_FOLDER
set -eu
out=$(cd "$1" && pwd) granules=$(cd "$2" && pwd)
commands=$(sed -n '/^## Install/,/^## /p' README.md | sed -n '/^```sh$/,/^```$/p' | sed '1d;$d')
[ "$(wc -l <<<"$commands")" -eq 3 ] || { echo "ci: README's Install shows: $commands" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$out"/* "$work/"
granule=$(sed -n '3s/.* \([^ ]*\.hdf\) .*/\1/p' <<<"$commands")
cp "$granules/$granule" "$work/"
echo "+ $commands" >&2
(cd "$work" && bash -eu -c "$commands") >/dev/null
output=$(sed -n '3s/.* //p' <<<"$commands")
cmp "$work/$output" "$granules/$granule.expected"
echo "ci: README's Install commands work as written"
