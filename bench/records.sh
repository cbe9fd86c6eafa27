#!/bin/sh
# What hdfmdx-json's records cost beside its plain lines, in instructions
# (callgrind medians over HDFMDX_BENCH_PADDINGS stack offsets,
# bench/sweep.sh): --stac, --umm-g and --summary against the plain mode on
# every workload of the benchmark (bench/workloads.sh) and on every granule
# of GRANULES_DIR (NAME beside NAME.expected) whose outcome is metadata (jq
# reads it). Checks each at most 1.1 times the plain
# mode; prints the table.
#
# usage: bench/records.sh [BUILD_DIR [GRANULES_DIR]]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
granules=${2:-}
paddings=${HDFMDX_BENCH_PADDINGS:-4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$top/bench/workloads.sh" "$build/testkit/hdfmdx-fixture" "$work" | while read -r workload rest; do
    echo "$work/$workload.hdf"
done >"$work/inputs"
if [ -n "$granules" ]; then
    for expected in "$granules"/*.expected; do
        granule=${expected%.expected}
        "$build/hdfmdx-json" -- "$granule" | jq -e '.outcome == "metadata"' >/dev/null && echo "$granule"
    done >>"$work/inputs"
fi
median() { "$top/bench/sweep.sh" -n "$paddings" "$@" | sed -n 's/^median \([0-9]*\) .*/\1/p'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
echo "| input | plain | --stac | × | --umm-g | × | --summary | × |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|"
status=0
while read -r input; do
    plain=$(median "$build/hdfmdx-json" -- "$input")
    row="| $(basename "$input") | $plain"
    for mode in --stac --umm-g --summary; do
        cost=$(median "$build/hdfmdx-json" "$mode" "$input")
        row="$row | $cost | $(ratio "$cost" "$plain")"
        awk -v a="$cost" -v b="$plain" 'BEGIN { exit !(a <= b * 1.1) }' ||
            { echo "bench: hdfmdx-json $mode takes $cost instructions on $input, past 1.1 times the plain $plain" >&2; status=1; }
    done
    echo "$row |"
done <"$work/inputs"
exit "$status"
