#!/bin/sh
# Load: extracts GRANULES generated granules (1,000), PARALLEL runs at a
# time (16), and compares every output with its expected text byte for
# byte; then has 200 runs read one granule, PARALLEL at a time, and checks
# that all wrote the same text. Reports the wall time and every failure;
# exits 1 on any.
#
# usage: bench/load.sh [BUILD_DIR] [GRANULES] [PARALLEL]
set -eu
build=${1:-build}
count=${2:-1000}
parallel=${3:-16}
tool=$build/hdfmdx
fixture=$build/testkit/hdfmdx-fixture
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/out" "$work/expected"

# Each granule has its own text: a core group over one or two chunks and an
# archive group, with the granule's number in them.
i=0
while [ "$i" -lt "$count" ]; do
    core="GROUP = INVENTORYMETADATA
  OBJECT = LOCALGRANULEID
    VALUE = \"G$i.hdf\"
  END_OBJECT = LOCALGRANULEID
"
    archive="GROUP = ARCHIVEDMETADATA
  OBJECT = NUMBER
    VALUE = $i
  END_OBJECT = NUMBER
END_GROUP = ARCHIVEDMETADATA
END
"
    if [ $((i % 2)) -eq 0 ]; then
        "$fixture" "$work/in/g$i.hdf" "CoreMetadata.0=$core" "CoreMetadata.1=END_GROUP = INVENTORYMETADATA
" "ArchiveMetadata.0=$archive" --data-sets=$((i % 7))
        printf '%sEND_GROUP = INVENTORYMETADATA\n%s' "$core" "$archive" >"$work/expected/g$i.met"
    else
        "$fixture" "$work/in/g$i.hdf" "ArchiveMetadata.0=$archive" "CoreMetadata.0=$core" --data-sets=$((i % 7))
        printf '%s%s' "$core" "$archive" >"$work/expected/g$i.met"
    fi
    i=$((i + 1))
done

export tool work
start=$(date +%s.%N)
ls "$work/in" | sed 's/\.hdf$//' | xargs -P "$parallel" -I{} sh -c \
    '"$tool" "$work/in/{}.hdf" "$work/out/{}.met" >/dev/null 2>"$work/out/{}.err" || echo "{}: status $?" >>"$work/out/{}.err"'
end=$(date +%s.%N)

failed=0
for expected in "$work"/expected/*.met; do
    name=$(basename "$expected" .met)
    if [ -s "$work/out/$name.err" ] || ! cmp -s "$expected" "$work/out/$name.met"; then
        echo "FAIL $name: $(cat "$work/out/$name.err")"
        failed=$((failed + 1))
    fi
done
echo "load: $count granules, $parallel at once: $(awk "BEGIN { printf \"%.2f\", $end - $start }") s wall, $failed failed"

# One input, many readers at a time.
seq 200 | xargs -P "$parallel" -I{} sh -c '"$tool" "$work/in/g0.hdf" "$work/out/same{}.met" >/dev/null 2>&1 || echo "same{}: status $?"'
same_failed=0
for output in "$work"/out/same*.met; do
    cmp -s "$output" "$work/expected/g0.met" || same_failed=$((same_failed + 1))
done
echo "load: 200 runs on one granule, $parallel at a time: $same_failed differ"
[ "$failed" -eq 0 ] && [ "$same_failed" -eq 0 ]
