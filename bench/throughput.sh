#!/bin/sh
# What one machine (one cluster node) gets through: granules a second with
# the job array script at 1, 2, 4, 8 and 16 runs at once, on copies of the
# small and the typical benchmark granule, and what one run reads of its
# granule (opens and bytes, from strace).
#
# usage: bench/throughput.sh [BUILD_DIR] [GRANULES]   (GRANULES: copies of each kind, 400)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
copies=${2:-400}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$top/bench/workloads.sh" "$build/testkit/hdfmdx-fixture" "$work/all" >/dev/null
export HDFMDX="$build/hdfmdx"

for kind in small typical; do
    mkdir -p "$work/$kind"
    i=0
    while [ "$i" -lt "$copies" ]; do
        cp "$work/all/$kind.hdf" "$work/$kind/g$i.hdf"
        i=$((i + 1))
    done
    find "$work/$kind" -name '*.hdf' >"$work/$kind.manifest"
    size=$(wc -c <"$work/all/$kind.hdf")
    trace=$(strace -f -y -e trace=openat,read,pread64 "$HDFMDX" "$work/$kind/g0.hdf" "$work/g0.met" 2>&1 >/dev/null |
        grep -F "$work/$kind/g0.hdf")
    opens=$(echo "$trace" | grep -ac '^[0-9 ]*openat(.*O_RDONLY)')
    bytes=$(echo "$trace" | grep -aE '^[0-9 ]*p?read(64)?\(' | awk '{ sum += $NF } END { print sum + 0 }')
    echo "throughput: $kind granule, $size bytes: one run opens it $opens times and reads $bytes bytes"
    for parallel in 1 2 4 8 16; do
        find "$work/$kind" -name '*.met' -delete
        start=$(date +%s.%N)
        SLURM_CPUS_PER_TASK=$parallel bash "$top/contrib/slurm/hdfmdx-array.sh" "$work/$kind.manifest"
        end=$(date +%s.%N)
        echo "$kind $parallel $start $end" | awk -v n="$copies" \
            '{ printf "throughput: %s, %2d at once: %6.0f granules a second\n", $1, $2, n / ($4 - $3) }'
    done
done
