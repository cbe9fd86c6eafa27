#!/bin/sh
# Writes the benchmark's granules with the fixture writer into a folder: the
# table's workloads, and the two series its plots draw, by number of data
# sets (the small granule's metadata, 4 to 2,000 data sets) and by size of
# metadata (4 data sets, 2 KB to 1.9 MB of text); each chunk is one valid
# ODL document. Prints one line per granule: NAME DATA_SETS METADATA_BYTES.
#
# usage: bench/workloads.sh FIXTURE DIR
set -eu
fixture=$1 dir=$2
mkdir -p "$dir/text"

# One document of valid ODL, exactly $1 bytes long: parameters until the
# next would not fit, blanks, and the group's end.
odl() {
    awk -v n="$1" 'BEGIN {
        s = "\nGROUP                  = INVENTORYMETADATA\n  GROUPTYPE            = MASTERGROUP\n"
        end = "\nEND_GROUP              = INVENTORYMETADATA\n\nEND\n"
        for (i = 1; ; i++) {
            p = sprintf("\n    OBJECT                 = PARAMETER_%d\n      NUM_VAL              = 1\n      VALUE                = \"%d\"\n    END_OBJECT             = PARAMETER_%d\n", i, i * 7, i)
            if (length(s) + length(p) + length(end) > n) break
            s = s p
        }
        while (length(s) + length(end) < n) s = s " "
        printf "%s%s", s, end
    }' >"$dir/text/$1"
}
for bytes in 2000 5000 8000 20000 65535; do odl "$bytes"; done
t=$dir/text
struct="StructMetadata.0=GROUP=GridStructure
END_GROUP=GridStructure
END
"

granule() { # NAME DATA_SETS METADATA_BYTES FIXTURE_ARGUMENTS...
    name=$1 data_sets=$2 bytes=$3
    shift 3
    "$fixture" "$dir/$name.hdf" "$struct" "$@"
    echo "$name $data_sets $bytes"
}
# $1 chunks of 64 KB over the three groups, in order.
chunks() {
    n=0
    for group in CollectionMetadata CoreMetadata ArchiveMetadata; do
        for i in 0 1 2 3 4 5 6 7 8 9; do
            [ "$n" -lt "$1" ] && printf '%s\n' "$group.$i@$t/65535"
            n=$((n + 1))
        done
    done
}

small="CoreMetadata.0@$t/20000 ArchiveMetadata.0@$t/5000"
for data_sets in 4 16 60 250 1000 2000; do
    case $data_sets in 4) name=small ;; 2000) name=objects ;; *) name=data-sets-$data_sets ;; esac
    # shellcheck disable=SC2086
    granule "$name" "$data_sets" 25000 $small --data-sets="$data_sets"
done
granule typical 60 141070 "CollectionMetadata.0@$t/2000" "CoreMetadata.0@$t/65535" "CoreMetadata.1@$t/65535" \
    "ArchiveMetadata.0@$t/8000" --data-sets=60
granule metadata-2k 4 2000 "CoreMetadata.0@$t/2000" --data-sets=4
for count in 2 8 30; do
    case $count in 30) name=large-metadata ;; *) name=metadata-$((count * 64))k ;; esac
    # shellcheck disable=SC2046
    granule "$name" 4 $((count * 65535)) $(chunks "$count") --data-sets=4
done
granule data 4 2000 "CoreMetadata.0@$t/2000" --data-bytes=500000000
granule data-empty 4 2000 "CoreMetadata.0@$t/2000" --data-bytes=500000000 --no-data
