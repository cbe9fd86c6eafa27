#!/bin/sh
# Draws the benchmark's growth curves as SVG with gnuplot: instructions and
# wall time against the number of data sets (the small granule's metadata,
# 4 data sets to 2,000) and against the size of the metadata (4 data sets),
# on log scales, one line per program; instruction lines carry the least
# and greatest count of the offsets.
#
# usage: bench/plot.sh RAW_RESULTS DIR   (RAW_RESULTS: the raw.txt that bench/run.sh writes)
set -eu
raw=$1 dir=$2
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
by_data_sets="small data-sets-16 data-sets-60 data-sets-250 data-sets-1000 objects"
by_metadata="metadata-2k small metadata-128k metadata-512k large-metadata"
programs=
for program in hdfmdx floor-3 floor-1 hdfmdx-json v-floor hdp ncdump gdalinfo pyhdf; do
    awk -v p="$program" '$2 == p { found = 1 } END { exit !found }' "$raw" || continue
    programs="$programs $program"
    for series in by_data_sets by_metadata; do
        eval "workloads=\$$series"
        # shellcheck disable=SC2154
        awk -v p="$program" -v list="$workloads" -v column="$([ "$series" = by_data_sets ] && echo 8 || echo 9)" '
            BEGIN { n = split(list, w, " "); for (k = 1; k <= n; k++) wanted[w[k]] = 1 }
            $2 == p && ($1 in wanted) { print $column, $3, $4, $5, $6 }' "$raw" | sort -n >"$data/$series-$program"
    done
done

plot() { # FILE SERIES X_LABEL Y_LABEL COLUMNS TITLE X_RANGE
    {
        echo "set terminal svg size 820,480 dynamic font 'sans,12'"
        echo "set output '$dir/$1'"
        echo "set title '$6'"
        echo "set logscale xy"
        echo "set xrange $7"
        echo "set format y '10^{%L}'"
        echo "set xlabel '$3'"
        echo "set ylabel '$4'"
        echo "set key outside right top"
        echo "set grid"
        printf 'plot'
        sep=
        for program in $programs; do
            printf "%s '%s' using %s with %s title '%s'" "$sep" "$data/$2-$program" "$5" \
                "$(case $5 in *:*:*:*) echo yerrorlines ;; *) echo linespoints ;; esac)" "$program"
            sep=,
        done
        echo
    } | gnuplot
}
when=$(date -u +%Y-%m-%d)
plot instructions-by-data-sets.svg by_data_sets 'data sets in the granule' 'instructions (median over offsets)' 1:2:3:4 \
    "Instructions of one run against the number of data sets ($when)" '[3:3000]'
plot wall-by-data-sets.svg by_data_sets 'data sets in the granule' 'wall time, ms (median)' 1:5 \
    "Wall time of one run against the number of data sets ($when)" '[3:3000]'
plot instructions-by-metadata.svg by_metadata 'metadata text, bytes' 'instructions (median over offsets)' 1:2:3:4 \
    "Instructions of one run against the size of the metadata ($when)" '[1500:3000000]'
plot wall-by-metadata.svg by_metadata 'metadata text, bytes' 'wall time, ms (median)' 1:5 \
    "Wall time of one run against the size of the metadata ($when)" '[1500:3000000]'
