#!/bin/sh
# Another build's lines and records are this build's: for every granule of
# a folder (NAME beside NAME.expected, and every NAME.he5, an HDF-EOS5
# granule), its line and each of --stac, --umm-g and --summary give byte
# for byte what BUILD_DIR's hdfmdx-json gives, with CRLF line ends where
# the third argument is crlf (the Windows build).
#
# usage: .ci/records-same.sh PROGRAM BUILD_DIR GRANULE_FOLDER [crlf]
set -eu
program=$1 reference=$2/hdfmdx-json dir=$3 ends=${4:-lf}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
count=0
for granule in "$dir"/*.expected "$dir"/*.he5; do
    [ -e "$granule" ] || continue
    granule=${granule%.expected}
    for mode in --plain --stac --umm-g --summary; do
        [ "$mode" = --plain ] && set -- || set -- "$mode"
        "$reference" "$@" "$granule" >"$work/want" 2>/dev/null || :
        [ "$ends" = crlf ] && sed 's/$/\r/' "$work/want" >"$work/want-crlf" && mv "$work/want-crlf" "$work/want"
        "$program" "$@" "$granule" >"$work/got" 2>/dev/null || :
        cmp -s "$work/want" "$work/got" || { echo "ci: $program $* $granule gives another line" >&2; exit 1; }
        count=$((count + 1))
    done
done
echo "ci: $program gives this build's $count lines and records"
