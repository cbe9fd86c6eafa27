#!/bin/sh
# Measures hdfmdx against the floor (the SD calls of its design and nothing
# else, three openings and one) and against the tools a user would reach for
# instead, on granules the fixture writer generates. Prints a table of
# ratios to hdfmdx, writes it to a file, and checks the targets.
#
# usage: bench/run.sh [BUILD_DIR] [RESULTS_FILE] [STATIC_BUILD_DIR]
#   Figures: instructions under callgrind (the same from run to run), wall
#   time medians from hyperfine, peak resident memory from /usr/bin/time.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
results=${2:-$top/build/bench-results.md}
static_build=${3:-}
runs=${HDFMDX_BENCH_RUNS:-30}

# Tools: what is missing is installed where we may, else the peer is skipped.
install_missing() { # command package
    command -v "$1" >/dev/null 2>&1 && return 0
    [ "$(id -u)" -eq 0 ] && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$2" >/dev/null 2>&1
    command -v "$1" >/dev/null 2>&1
}
for need in valgrind:valgrind hyperfine:hyperfine; do
    install_missing "${need%%:*}" "${need#*:}" || { echo "bench: $need is needed" >&2; exit 1; }
done
[ -x /usr/bin/time ] || install_missing /usr/bin/time time || { echo "bench: /usr/bin/time is needed" >&2; exit 1; }
peers=
install_missing hdp hdf4-tools && peers="$peers hdp ncdump"
install_missing gdalinfo gdal-bin && peers="$peers gdalinfo"
if /usr/bin/python3 -c 'import pyhdf.SD' 2>/dev/null ||
    { [ "$(id -u)" -eq 0 ] && apt-get install -y -q python3-hdf4 >/dev/null 2>&1 &&
        /usr/bin/python3 -c 'import pyhdf.SD' 2>/dev/null; }; then
    peers="$peers pyhdf"
fi
for peer in hdp ncdump gdalinfo pyhdf; do
    case " $peers " in *" $peer "*) ;; *) echo "bench: skipped $peer: not installed" ;; esac
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ODL-like metadata text of exactly $1 bytes.
odl() {
    awk -v n="$1" 'BEGIN {
        s = "\nGROUP                  = INVENTORYMETADATA\n  GROUPTYPE            = MASTERGROUP\n"
        for (i = 1; length(s) < n; i++)
            s = s sprintf("\n    OBJECT                 = PARAMETER_%d\n      NUM_VAL              = 1\n      VALUE                = \"%d\"\n    END_OBJECT             = PARAMETER_%d\n", i, i * 7, i)
        printf "%s", substr(s, 1, n)
    }'
}
odl 20000 >"$work/core20k"
odl 5000 >"$work/archive5k"
odl 2000 >"$work/small2k"
odl 65535 >"$work/chunk64k"
odl 8000 >"$work/archive8k"
fixture=$build/testkit/hdfmdx-fixture
struct="StructMetadata.0=GROUP=GridStructure
END_GROUP=GridStructure
END
"
"$fixture" "$work/small.hdf" "$struct" "CoreMetadata.0@$work/core20k" "ArchiveMetadata.0@$work/archive5k" --data-sets=4
"$fixture" "$work/typical.hdf" "$struct" "CollectionMetadata.0@$work/small2k" "CoreMetadata.0@$work/chunk64k" \
    "CoreMetadata.1@$work/chunk64k" "ArchiveMetadata.0@$work/archive8k" --data-sets=60
"$fixture" "$work/objects.hdf" "$struct" "CoreMetadata.0@$work/core20k" "ArchiveMetadata.0@$work/small2k" --data-sets=2000
"$fixture" "$work/data.hdf" "$struct" "CoreMetadata.0@$work/small2k" --data-bytes=500000000
"$fixture" "$work/data-empty.hdf" "$struct" "CoreMetadata.0@$work/small2k" --data-bytes=500000000 --no-data
set -- "$work/large-metadata.hdf" "$struct"
for group in CollectionMetadata CoreMetadata ArchiveMetadata; do
    for i in 0 1 2 3 4 5 6 7 8 9; do set -- "$@" "$group.$i@$work/chunk64k"; done
done
"$fixture" "$@" --data-sets=4
workloads="small typical objects large-metadata data data-empty"

commands="hdfmdx floor-3 floor-1"
[ -n "$static_build" ] && [ -x "$static_build/hdfmdx" ] && commands="hdfmdx hdfmdx-static floor-3 floor-1"
commands="$commands$peers"

command_line() { # name input output
    case $1 in
    hdfmdx) echo "$build/hdfmdx $2 $3" ;;
    hdfmdx-static) echo "$static_build/hdfmdx $2 $3" ;;
    floor-3) echo "$build/testkit/hdfmdx-reference $2" ;;
    floor-1) echo "$build/testkit/hdfmdx-reference --once $2" ;;
    hdp) echo "hdp dumpsds -h $2" ;;
    ncdump) echo "ncdump-hdf -h $2" ;;
    gdalinfo) echo "gdalinfo $2" ;;
    pyhdf) echo "/usr/bin/python3 $top/bench/pyhdf_extract.py $2 $3" ;;
    esac
}

instructions() { # command line...
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null | sed -n 's/.*Collected : //p'
}
peak_kb() {
    /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
}

# One line per workload and command: workload command instructions median_ms peak_kb
raw=$work/raw
: >"$raw"
for workload in $workloads; do
    input=$work/$workload.hdf
    output=$work/$workload.met
    set --
    for name in $commands; do set -- "$@" "$(command_line "$name" "$input" "$output")"; done
    hyperfine -N -w 3 -r "$runs" --export-json "$work/$workload.json" "$@" >"$work/hyperfine.log" 2>&1 ||
        { cat "$work/hyperfine.log" >&2; exit 1; }
    medians=$(sed -n 's/.*"median": *\([0-9.e+-]*\).*/\1/p' "$work/$workload.json")
    i=0
    for name in $commands; do
        i=$((i + 1))
        line=$(command_line "$name" "$input" "$output")
        # shellcheck disable=SC2086
        n=$(instructions $line)
        # shellcheck disable=SC2086
        kb=$(peak_kb $line)
        ms=$(echo "$medians" | sed -n "${i}p" | awk '{ printf "%.3f", $1 * 1000 }')
        echo "$workload $name $n $ms $kb" >>"$raw"
    done
    echo "bench: measured $workload" >&2
done
startup=$(instructions "$build/hdfmdx")
static_startup=
[ -n "$static_build" ] && [ -x "$static_build/hdfmdx" ] && static_startup=$(instructions "$static_build/hdfmdx")

{
    echo "# hdfmdx benchmark"
    echo
    echo "$(date -u +%Y-%m-%d), $(nproc) cores, $(uname -m), $(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -n 1);" \
        "wall medians over $runs runs each."
    echo "Ratios are the command's figure divided by hdfmdx's on the same workload (above 1: hdfmdx is ahead)."
    echo
    echo "| workload | command | instructions | × hdfmdx | wall ms | × hdfmdx | peak RSS KB | − hdfmdx KB |"
    echo "|---|---|---:|---:|---:|---:|---:|---:|"
    awk '
        $2 == "hdfmdx" { i[$1] = $3; w[$1] = $4; m[$1] = $5 }
        { line[NR] = $0 }
        END {
            for (n = 1; n <= NR; n++) {
                split(line[n], f, " ")
                printf "| %s | %s | %.0f | %.3f | %.2f | %.2f | %.0f | %+.0f |\n", f[1], f[2], f[3], f[3] / i[f[1]], f[4], f[4] / w[f[1]], f[5], f[5] - m[f[1]]
            }
        }' "$raw"
    echo
    echo "Start-up (hdfmdx with no arguments, the usage text): $startup instructions${static_startup:+; linked statically (-DHDFMDX_STATIC=ON): $static_startup}."
    echo
    echo "## Targets"
    echo
    awk -v peers="$peers" '
        { i[$1, $2] = $3; w[$1, $2] = $4; m[$1, $2] = $5; seen[$1] = 1 }
        function check(ok, text) { printf "- %s: %s\n", ok ? "met" : "MISSED", text; if (!ok) missed++ }
        END {
            for (wl in seen) if (wl != "data-empty") {
                r = i[wl, "hdfmdx"] / i[wl, "floor-3"]
                check(r <= 1.02, sprintf("%s: instructions %.4f x the three-opening floor (at most 1.02)", wl, r))
                d = m[wl, "hdfmdx"] - m[wl, "floor-3"]
                check(d <= 1024, sprintf("%s: peak memory %+d KB over the floor (at most 1024)", wl, d))
            }
            r = i["data", "hdfmdx"] / i["data-empty", "hdfmdx"]
            check(r <= 1.05, sprintf("data-heavy: instructions %.4f x the same objects without data (at most 1.05)", r))
            n = split(peers, p, " ")
            for (k = 1; k <= n; k++) if (p[k] != "ncdump") {
                split("small typical", ws, " ")
                for (j = 1; j <= 2; j++) {
                    wl = ws[j]
                    ri = i[wl, p[k]] / i[wl, "hdfmdx"]; rw = w[wl, p[k]] / w[wl, "hdfmdx"]
                    check(ri > 1 && rw > 1, sprintf("%s: ahead of %s (%.2f x the instructions, %.2f x the wall time)", wl, p[k], ri, rw))
                }
            }
            for (wl in seen) if (i[wl, "ncdump"] > 0)
                printf "- reported: %s: ncdump-hdf -h %.2f x hdfmdx instructions, %.2f x wall; one opening (floor-1) %.2f x\n", wl, i[wl, "ncdump"] / i[wl, "hdfmdx"], w[wl, "ncdump"] / w[wl, "hdfmdx"], i[wl, "floor-1"] / i[wl, "hdfmdx"]
            printf "\n%s\n", missed ? missed " target(s) missed" : "all targets met"
            exit missed > 0
        }' "$raw" || status=1
} >"$results"
cat "$results"
exit "${status:-0}"
