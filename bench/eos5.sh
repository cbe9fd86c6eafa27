#!/bin/sh
# What hdfmdx-json costs on HDF-EOS5 granules, in instructions (callgrind
# medians over HDFMDX_BENCH_PADDINGS stack offsets, bench/sweep.sh): on a
# fixture of a typical granule's text as coremetadata.0 beside 250
# datasets, and on each GRANULE, against hdfmdx-eos5-floor (the file
# opened, the metadata datasets read by name, the file closed, linked as
# hdfmdx-json is). Checks at most 1.1 times the floor plus 40 instructions
# a byte of the texts; prints the table.
#
# usage: bench/eos5.sh [BUILD_DIR [GRANULE.he5...]]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
[ $# -gt 0 ] && shift
for granule in "$@"; do
    shift
    set -- "$@" "$(cd "$(dirname "$granule")" && pwd)/$(basename "$granule")"
done
paddings=${HDFMDX_BENCH_PADDINGS:-8}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The programs under names of one length, run from this folder.
cp "$build/hdfmdx-json" ./json-prog
cp "$build/testkit/hdfmdx-eos5-floor" ./flr5-prog
median() { "$top/bench/sweep.sh" -n "$paddings" "$@" | sed -n 's/^median \([0-9]*\) .*/\1/p'; }
# A typical granule's text: MOD09GA's three groups' worth of ECS statements.
awk 'BEGIN {
    printf "GROUP                  = INVENTORYMETADATA\n  GROUPTYPE            = MASTERGROUP\n"
    for (i = 1; size < 45000; i++) {
        s = sprintf("\n  OBJECT                 = MEASUREDPARAMETERCONTAINER\n    CLASS                = \"%d\"\n" \
            "    OBJECT                 = PARAMETERNAME\n      NUM_VAL              = 1\n" \
            "      VALUE                = \"Surface_Reflectance_%d\"\n    END_OBJECT             = PARAMETERNAME\n" \
            "  END_OBJECT             = MEASUREDPARAMETERCONTAINER\n", i, i)
        printf "%s", s
        size += length(s)
    }
    printf "\nEND_GROUP              = INVENTORYMETADATA\n\nEND\n"
}' >text.met
"$build/testkit/hdfmdx-eos5-fixture" fixture-250.he5 text.met 250

echo "| granule | datasets read | text bytes | hdfmdx-json | floor | 1.1 × floor + 40 a byte | × |"
echo "|---|---:|---:|---:|---:|---:|---:|"
status=0
for granule in "$work/fixture-250.he5" "$@"; do
    # The datasets hdfmdx-json reads, from its own line.
    names=$(./json-prog "$granule" | python3 -c 'import json, sys
print(" ".join(a for d in json.load(sys.stdin)["documents"] for a in d["attributes"]))')
    # shellcheck disable=SC2086 # one word a dataset
    bytes=$(./flr5-prog "$granule" $names)
    json=$(median ./json-prog "$granule")
    # shellcheck disable=SC2086
    floor=$(median ./flr5-prog "$granule" $names)
    bound=$(awk -v f="$floor" -v b="$bytes" 'BEGIN { printf "%.0f", 1.1 * f + 40 * b }')
    echo "| $(basename "$granule") | $(echo "$names" | wc -w) | $bytes | $json | $floor | $bound | $(awk -v a="$json" -v b="$bound" 'BEGIN { printf "%.3f", a / b }') |"
    awk -v a="$json" -v b="$bound" 'BEGIN { exit !(a <= b) }' ||
        { echo "bench: hdfmdx-json takes $json instructions on $granule, past 1.1 times the floor and 40 a byte, $bound" >&2; status=1; }
done
exit "$status"
