#!/bin/sh
# What hdfmdx-json costs, in instructions (callgrind medians over
# HDFMDX_BENCH_PADDINGS stack offsets, bench/sweep.sh): the parse per byte
# of metadata text, on ECS-like texts of 10 MB and of a typical granule's
# three groups (each less a text of one statement, which is the program's
# start); then hdfmdx-json on every workload of the benchmark
# (bench/workloads.sh) against the V floor, hdfmdx-v-floor (Hopen, Vstart,
# Vend and Hclose, linked as hdfmdx-json is), and on the workloads that
# HDFMDX_BENCH_PEERS names (typical and objects where it is unset; none
# where it is empty) against one SD opening (floor-1) and hdfmdx, which
# nothing checks: about half of the script's time. The parse of a workload is what hdfmdx-json costs
# on the text hdfmdx writes for it, past what the V floor costs on that
# text (HDF4 refuses it at once); of a GRANULE (one that the V reading
# reads, whose texts outweigh the program's start, which the workloads'
# parse holds and this one does not), 40 instructions a byte of every ECS
# text in it. Checks at most 40
# instructions a byte, and hdfmdx-json at most 1.05 times the V floor plus
# the parse on every workload and GRANULE; prints the tables.
#
# usage: bench/json.sh [BUILD_DIR [GRANULE...]]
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

# text BYTES: one ECS-like document of at least BYTES bytes: containers of
# objects with strings, numbers, sequences and units, under one group.
text() {
    awk -v n="$1" 'BEGIN {
        printf "GROUP                  = INVENTORYMETADATA\n  GROUPTYPE            = MASTERGROUP\n"
        for (i = 1; size < n; i++) {
            s = sprintf("\n  OBJECT                 = MEASUREDPARAMETERCONTAINER\n    CLASS                = \"%d\"\n" \
                "    OBJECT                 = PARAMETERNAME\n      NUM_VAL              = 1\n" \
                "      VALUE                = \"Surface_Reflectance_%d\"\n    END_OBJECT             = PARAMETERNAME\n" \
                "    OBJECT                 = GRINGPOINTLONGITUDE\n      NUM_VAL              = 4\n" \
                "      VALUE                = (179.847965564778, -179.993019423794, -172.725395483265, %d.5)\n" \
                "    END_OBJECT             = GRINGPOINTLONGITUDE\n    SIZE                 = 4.01080400e+03 <MB>\n" \
                "  END_OBJECT             = MEASUREDPARAMETERCONTAINER\n", i, i, i % 90)
            printf "%s", s
            size += length(s)
        }
        printf "\nEND_GROUP              = INVENTORYMETADATA\n\nEND\n"
    }'
}
text 10000000 >large.met
{ text 2000; text 125000; text 8000; } >granule-text.met
printf 'A = 1\n' >one.met
"$top/bench/workloads.sh" "$build/testkit/hdfmdx-fixture" "$work" >workloads
while read -r workload rest; do
    "$build/hdfmdx" "$workload.hdf" "$workload.met" >/dev/null
done <workloads

# The programs under names of one length, run from this folder.
cp "$build/hdfmdx-json" ./json-prog
cp "$build/testkit/hdfmdx-v-floor" ./vflr-prog
cp "$build/testkit/hdfmdx-reference-once" ./flr1-prog
cp "$build/hdfmdx" ./tool-prog
median() { "$top/bench/sweep.sh" -n "$paddings" "$@" | sed -n 's/^median \([0-9]*\) .*/\1/p'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
# within COUNT BOUND INPUT WHAT: hdfmdx-json's COUNT on INPUT at most 1.05
# times BOUND, which is WHAT; else says so and fails the run.
within() {
    awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b * 1.05) }' ||
        { echo "bench: hdfmdx-json takes $1 instructions on $3, past 1.05 times $4, $2" >&2; status=1; }
}

start=$(median ./json-prog one.met)
large=$(median ./json-prog large.met)
typical_text=$(median ./json-prog granule-text.met)
bytes_large=$(wc -c <large.met)
bytes_typical=$(wc -c <granule-text.met)
per_byte_large=$(awk -v a="$large" -v b="$start" -v n="$bytes_large" 'BEGIN { printf "%.1f", (a - b) / n }')
per_byte_typical=$(awk -v a="$typical_text" -v b="$start" -v n="$bytes_typical" 'BEGIN { printf "%.1f", (a - b) / n }')
echo "| text | bytes | instructions | less the start | a byte |"
echo "|---|---:|---:|---:|---:|"
echo "| synthetic | $bytes_large | $large | $((large - start)) | $per_byte_large |"
echo "| a granule's three groups | $bytes_typical | $typical_text | $((typical_text - start)) | $per_byte_typical |"
echo
status=0
for per_byte in "$per_byte_large" "$per_byte_typical"; do
    awk -v p="$per_byte" 'BEGIN { exit !(p <= 40) }' || { echo "bench: the parse takes $per_byte instructions a byte" >&2; status=1; }
done

peers=${HDFMDX_BENCH_PEERS-typical objects}
echo "| workload | data sets | text bytes | hdfmdx-json | V floor | V floor + parse | × (V floor + parse) | floor-1 | hdfmdx | × hdfmdx |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
while read -r workload data_sets bytes; do
    json=$(median ./json-prog "$workload.hdf")
    floor=$(median ./vflr-prog "$workload.hdf" "$workload.out")
    parse=$(($(median ./json-prog "$workload.met") - $(median ./vflr-prog "$workload.met" "$workload.out")))
    bound=$((floor + parse))
    floor1=- tool=- against=-
    case " $peers " in *" $workload "*)
        floor1=$(median ./flr1-prog "$workload.hdf" "$workload.out")
        tool=$(median ./tool-prog "$workload.hdf" "$workload.out")
        against=$(ratio "$json" "$tool") ;;
    esac
    echo "| $workload | $data_sets | $bytes | $json | $floor | $bound | $(ratio "$json" "$bound") | $floor1 | $tool | $against |"
    within "$json" "$bound" "$workload" "the V floor and the parse"
done <workloads

# The ECS texts' bytes in what hdfmdx-chunks lists: "NAME LENGTH", the
# bytes and a newline, or "NAME unread".
ecs_bytes() {
    "$build/testkit/hdfmdx-chunks" vdatas "$1" >chunks || return 1
    python3 -c '
import sys
data, at, total = sys.stdin.buffer.read(), 0, 0
while at < len(data):
    end = data.index(b"\n", at)
    size = data[at:end].rsplit(b" ", 1)[1]
    at = end + 1
    if size != b"unread":
        total += int(size)
        at += int(size) + 1
print(total)' <chunks
}
[ $# -eq 0 ] || {
    echo
    echo "| granule | ECS text bytes | hdfmdx-json | V floor | V floor + 40 a byte | × |"
    echo "|---|---:|---:|---:|---:|---:|"
}
for granule in "$@"; do
    bytes=$(ecs_bytes "$granule") || { echo "bench: the V reading does not read $granule" >&2; status=1; continue; }
    json=$(median ./json-prog "$granule")
    floor=$(median ./vflr-prog "$granule" granule.out)
    bound=$((floor + 40 * bytes))
    echo "| $(basename "$granule") | $bytes | $json | $floor | $bound | $(ratio "$json" "$bound") |"
    within "$json" "$bound" "$granule" "the V floor and 40 a byte"
done
exit "$status"
