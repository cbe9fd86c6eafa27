#!/bin/sh
# Counts a command's instructions at N stack offsets spread over the whole
# 4 KB period of HDF4's alignment effect (paddings of k * 272 bytes, modulo
# 4096, k < N: every 16-byte step once for N = 256), in parallel, and
# prints each count, then the median, least and greatest.
#
# usage: bench/sweep.sh [-n N] COMMAND [ARGUMENT...]   (N: 16 by default, at most 256)
#        bench/sweep.sh -l [-n N]                      (the paddings alone)
set -eu
n=16 list=
while [ $# -gt 0 ]; do
    case $1 in
    -n) n=$2; shift 2 ;;
    -l) list=1; shift ;;
    *) break ;;
    esac
done
paddings() { awk -v n="$n" 'BEGIN { for (k = 0; k < n; k++) print (k * 272) % 4096 }'; }
[ -n "$list" ] && { paddings; exit 0; }
[ $# -gt 0 ] || { echo "usage: bench/sweep.sh [-n N] COMMAND [ARGUMENT...]" >&2; exit 2; }
count=$(cd "$(dirname "$0")" && pwd)/count.sh
export count
counts=$(paddings | xargs -P "$(nproc)" -I{} sh -c 'echo "{} $("$count" {} "$@")"' sh "$@" | sort -n)
echo "$counts"
echo "$counts" | awk '{ print $2 }' | sort -n | awk '{ v[NR] = $1 } END {
    printf "median %.0f least %.0f greatest %.0f (%d offsets)\n", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[1], v[NR], NR
}'
