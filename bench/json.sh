#!/bin/sh
# What hdfmdx-json costs, in instructions (callgrind medians over
# HDFMDX_BENCH_PADDINGS stack offsets, bench/sweep.sh): the parse per byte
# of metadata text, on a synthetic text of 10 MB and on the typical
# granule's text (each less a text of one statement, which is the program's
# start); and hdfmdx-json on granules of the benchmark's shapes against one
# SD opening with the same chunk reads (hdfmdx-reference-once, floor-1) and
# against hdfmdx. Every workload is valid ODL, written here. Checks at most
# 40 instructions a byte, and hdfmdx-json at most floor-1 plus its parse
# and what its start costs past the floor's (with 5% for the stack offsets'
# spread and the copies of the chunks); prints the tables.
#
# usage: bench/json.sh [BUILD_DIR]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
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
text 2000 >collection.met
text 125000 >core.met
text 8000 >archive.met
printf 'A = 1\n' >one.met
head -c 65535 core.met >core.0
tail -c +65536 core.met >core.1
fixture=$build/testkit/hdfmdx-fixture
"$fixture" typical.hdf CollectionMetadata.0@collection.met CoreMetadata.0@core.0 CoreMetadata.1@core.1 \
    ArchiveMetadata.0@archive.met --data-sets=60
"$fixture" objects.hdf CoreMetadata.0@collection.met ArchiveMetadata.0@collection.met --data-sets=2000
cat collection.met core.met archive.met >typical.met

# The programs under names of one length, run from this folder.
cp "$build/hdfmdx-json" ./json-prog
cp "$build/testkit/hdfmdx-reference-once" ./floor-prog
cp "$build/hdfmdx" ./tool-prog
median() { "$top/bench/sweep.sh" -n "$paddings" "$@" | sed -n 's/^median \([0-9]*\) .*/\1/p'; }

start=$(median ./json-prog one.met)
large=$(median ./json-prog large.met)
typical_text=$(median ./json-prog typical.met)
bytes_large=$(wc -c <large.met)
bytes_typical=$(wc -c <typical.met)
per_byte_large=$(awk -v a="$large" -v b="$start" -v n="$bytes_large" 'BEGIN { printf "%.1f", (a - b) / n }')
per_byte_typical=$(awk -v a="$typical_text" -v b="$start" -v n="$bytes_typical" 'BEGIN { printf "%.1f", (a - b) / n }')
echo "| text | bytes | instructions | less the start | a byte |"
echo "|---|---:|---:|---:|---:|"
echo "| synthetic | $bytes_large | $large | $((large - start)) | $per_byte_large |"
echo "| typical granule's | $bytes_typical | $typical_text | $((typical_text - start)) | $per_byte_typical |"
echo
status=0
for per_byte in "$per_byte_large" "$per_byte_typical"; do
    awk -v p="$per_byte" 'BEGIN { exit !(p <= 40) }' || { echo "bench: the parse takes $per_byte instructions a byte" >&2; status=1; }
done

# What hdfmdx-json's start costs past the floor's (the C++ library it loads
# and binds): each on a text of one statement, which HDF4 refuses at once.
gap=$((start - $(median ./floor-prog one.met)))
echo "hdfmdx-json starts in $gap instructions more than the floor"
echo
echo "| granule | hdfmdx-json | floor-1 | floor-1 + start + parse | hdfmdx | hdfmdx-json / hdfmdx |"
echo "|---|---:|---:|---:|---:|---:|"
for granule in typical objects; do
    json=$(median ./json-prog "$granule.hdf")
    floor=$(median ./floor-prog "$granule.hdf" "$granule.out")
    tool=$(median ./tool-prog "$granule.hdf" "$granule.out")
    parse=$((typical_text - start))
    [ "$granule" = typical ] || parse=$(( ($(median ./json-prog collection.met) - start) * 2 ))
    bound=$((floor + gap + parse))
    echo "| $granule | $json | $floor | $bound | $tool | $(awk -v a="$json" -v b="$tool" 'BEGIN { printf "%.2f", a / b }') |"
    awk -v a="$json" -v b="$bound" 'BEGIN { exit !(a <= b * 1.05) }' ||
        { echo "bench: hdfmdx-json takes $json instructions on $granule, past floor-1, start and parse, $bound" >&2; status=1; }
done
exit "$status"
