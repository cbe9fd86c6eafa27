#!/usr/bin/env bash
# The release is reproducible: built again from a second clone of this
# commit, at another path, every artefact equals its twin in OUT_DIR byte
# for byte, and both builds made the same set of files. Where the first
# build kept its dependencies (HDFMDX_DEPS_BUILT, packaging/release.sh), the
# second takes them at its own path: only those whose every file is the
# bytes packaging/deps-built.tsv records, from builds at other paths on
# other days, so a dependency that does not build the same fails to match
# there and is built again here.
#
# usage: .ci/reproducible.sh OUT_DIR
set -eu
. "$(dirname "$0")/checks.sh"
out=$(cd "$1" && pwd)
deps=$(cd "${HDFMDX_DEPS:-../shared/deps}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
second=$work/a/longer/path/to/another/hdfmdx
git clone -q . "$second"
(cd "$second" && HDFMDX_DEPS=$deps packaging/release.sh "$work/out" >/dev/null)
[ "$(ls "$out")" = "$(ls "$work/out")" ] || { echo "ci: the two builds made different files" >&2; exit 1; }
for artefact in "$out"/*; do
    same "the second build's ${artefact##*/}" "$artefact" "$work/out/${artefact##*/}"
done
echo "ci: built twice, from two clones: $(ls "$out" | wc -l) artefacts, the same bytes"
