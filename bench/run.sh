#!/bin/sh
# Measures hdfmdx against the floor (the SD calls of its design and nothing
# else, three openings and one) and against the tools a user would reach for
# instead, and hdfmdx-json with its floor (opening the file with HDF4's V
# interface and nothing else; bench/json.sh checks one against the other),
# on granules the fixture writer generates; writes a table of medians with
# their spread and ratios to hdfmdx, checks the targets on the medians, and
# draws how instructions and wall time grow with the number of
# data sets and with the size of the metadata.
#
# usage: bench/run.sh [BUILD_DIR] [RESULTS_DIR] [NAME=BUILD_DIR...]
#   NAME=BUILD_DIR adds hdfmdx from another build (static, another HDF4) as
#   the row hdfmdx-NAME, on the small and typical granules.
#   Instructions: callgrind at HDFMDX_BENCH_PADDINGS stack offsets (16) of
#   the whole period (bench/sweep.sh), every program run from one folder
#   under a name of one length, the tool and the floors with the same
#   arguments; in parallel. Wall time: bench/wall.py, each workload's
#   commands interleaved in HDFMDX_BENCH_RUNS rounds (20), pinned to one CPU
#   (HDFMDX_BENCH_CPU, default the last), the median with its quartiles and
#   each command's paired ratio to hdfmdx in the same rounds, on an
#   otherwise idle machine, before the counting. Peak resident memory:
#   /usr/bin/time.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
results=$(mkdir -p "${2:-$top/build/bench}" && cd "${2:-$top/build/bench}" && pwd)
[ $# -gt 2 ] && shift 2 || set --
paddings=${HDFMDX_BENCH_PADDINGS:-16}
runs=${HDFMDX_BENCH_RUNS:-20}
started=$(date +%s)

# Tools: what is missing is installed where we may, else the peer is skipped.
install_missing() { # command package
    command -v "$1" >/dev/null 2>&1 && return 0
    [ "$(id -u)" -eq 0 ] && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-remove "$2" >/dev/null 2>&1
    command -v "$1" >/dev/null 2>&1
}
for need in valgrind:valgrind gnuplot:gnuplot-nox /usr/bin/time:time; do
    install_missing "${need%%:*}" "${need#*:}" || { echo "bench: ${need%%:*} is needed" >&2; exit 1; }
done
peers=
install_missing hdp hdf4-tools && peers="$peers hdp ncdump"
install_missing gdalinfo gdal-bin && peers="$peers gdalinfo"
pyhdf() { /usr/bin/python3 -c 'import pyhdf.SD' 2>/dev/null; }
if ! pyhdf && [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-remove python3-hdf4 >/dev/null 2>&1 || true
fi
pyhdf && peers="$peers pyhdf"
for peer in hdp ncdump gdalinfo pyhdf; do
    case " $peers " in *" $peer "*) ;; *) echo "bench: skipped $peer: not installed" ;; esac
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$top/bench/workloads.sh" "$build/testkit/hdfmdx-fixture" "$work" >"$work/workloads"
echo "bench: wrote $(wc -l <"$work/workloads") granules" >&2

# Every program is $work/bin/cNN: one folder, names of one length.
mkdir -p "$work/bin" "$work/out"
: >"$work/commands"
add() { # NAME WORKLOADS PROGRAM ARGUMENT_KIND
    n=$(($(wc -l <"$work/commands") + 10))
    ln -s "$3" "$work/bin/c$n"
    echo "$1 c$n $2 $4" >>"$work/commands"
}
add hdfmdx all "$build/hdfmdx" tool
for extra in "$@"; do
    [ -x "${extra#*=}/hdfmdx" ] || { echo "bench: there is no ${extra#*=}/hdfmdx" >&2; exit 1; }
    add "hdfmdx-${extra%%=*}" small,typical "$(cd "${extra#*=}" && pwd)/hdfmdx" tool
done
add floor-3 all "$build/testkit/hdfmdx-reference" tool
add floor-1 all "$build/testkit/hdfmdx-reference-once" tool
add v-floor all "$build/testkit/hdfmdx-v-floor" tool
add hdfmdx-json all "$build/hdfmdx-json" input
for peer in $peers; do
    case $peer in
    hdp) add hdp all "$(command -v hdp)" hdp ;;
    ncdump) add ncdump all "$(command -v ncdump-hdf)" ncdump ;;
    gdalinfo) add gdalinfo all "$(command -v gdalinfo)" input ;;
    pyhdf) add pyhdf all "$top/bench/pyhdf_extract.py" tool ;;
    esac
done

# The command line of command $1 (its cNN) on workload $2, writing to output $3.
command_line() {
    set -- "$1" "$work/$2.hdf" "$3" "$(awk -v c="$1" '$2 == c { print $4 }' "$work/commands")"
    case $4 in
    tool) echo "$work/bin/$1 $2 $3" ;;
    hdp) echo "$work/bin/$1 dumpsds -h $2" ;;
    ncdump) echo "$work/bin/$1 -h $2" ;;
    input) echo "$work/bin/$1 $2" ;;
    esac
}
measured() { # NAME_OF_COMMAND WORKLOAD: whether the command runs on it
    awk -v c="$1" -v w="$2" '$2 == c { exit !($3 == "all" || index("," $3 ",", "," w ",")) }' "$work/commands"
}
# Workloads, the most expensive first so that the parallel counting ends together.
workloads=$(awk '{ print $2 * 1000 + $3 / 1000, $1 }' "$work/workloads" | sort -rn | awk '{ print $2 }')

# Wall time and peak memory, one workload at a time, its commands interleaved
# and paired with hdfmdx's (the first command) round by round.
: >"$work/wall"
for workload in $workloads; do
    : >"$work/lines"
    for c in $(awk '{ print $2 }' "$work/commands"); do
        measured "$c" "$workload" && command_line "$c" "$workload" "$work/out/$c.met" >>"$work/lines"
    done
    "$top/bench/wall.py" "$runs" "${HDFMDX_BENCH_CPU:--}" 0 <"$work/lines" >"$work/times"
    while read -r line <&3 && read -r median q1 q3 ratio r1 r3 <&4; do
        # shellcheck disable=SC2086
        kb=$(/usr/bin/time -f %M $line 2>&1 >/dev/null | tail -n 1)
        c=${line#"$work/bin/"}
        echo "$workload ${c%% *} $median $kb $q1 $q3 $ratio $r1 $r3" >>"$work/wall"
    done 3<"$work/lines" 4<"$work/times"
    echo "bench: timed $workload" >&2
done

# Instructions: every command on every workload at every offset, as many at once as there are cores.
: >"$work/jobs"
for workload in $workloads; do
    for c in $(awk '{ print $2 }' "$work/commands"); do
        measured "$c" "$workload" || continue
        for pad in $("$top/bench/sweep.sh" -l -n "$paddings"); do
            echo "$workload $c $pad $(command_line "$c" "$workload" "$work/out/$c-$(printf %04d "$pad").met")" >>"$work/jobs"
        done
    done
done
# Start-up: each build of the tool printing its usage text.
for c in $(awk '$1 ~ /^hdfmdx/ && $1 != "hdfmdx-json" { print $2 }' "$work/commands"); do
    for pad in $("$top/bench/sweep.sh" -l -n "$paddings"); do echo "start-up $c $pad $work/bin/$c" >>"$work/jobs"; done
done
export count="$top/bench/count.sh"
xargs -P "$(nproc)" -L 1 sh -c 'w=$1 c=$2 p=$3; shift 3; echo "$w $c $p $("$count" "$p" "$@")"' sh <"$work/jobs" \
    >"$work/instructions"
echo "bench: counted $(wc -l <"$work/instructions") runs" >&2

# One line per workload and command, in the order of the workloads and of the commands:
# workload command median least greatest wall_ms peak_kb data_sets metadata_bytes
echo "start-up 0 0" >>"$work/workloads"
awk 'FILENAME ~ /workloads$/ { order[$1] = FNR; next } { printf "%03d %s %s %s\n", order[$1], $1, $2, $4 }' \
    "$work/workloads" "$work/instructions" | sort -k1,1 -k3,3 -k4,4n |
    awk 'function flush() { if (n) printf "%s %s %.0f %.0f %.0f\n", w, c, n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2, v[1], v[n]; n = 0 }
         $2 " " $3 != w " " c { flush(); w = $2; c = $3 }
         { v[++n] = $4 } END { flush() }' >"$work/medians"
awk 'FILENAME ~ /commands$/ { name[$2] = $1; next }
     FILENAME ~ /workloads$/ { ds[$1] = $2; md[$1] = $3; next }
     FILENAME ~ /wall$/ { wall[$1, $2] = $3; kb[$1, $2] = $4; spread[$1, $2] = $5 " " $6 " " $7 " " $8 " " $9; next }
     { print $1, name[$2], $3, $4, $5, ($1, $2) in wall ? wall[$1, $2] : "-", ($1, $2) in kb ? kb[$1, $2] : "-", ds[$1], md[$1],
             ($1, $2) in spread ? spread[$1, $2] : "- - - - -" }' \
    "$work/commands" "$work/workloads" "$work/wall" "$work/medians" >"$results/raw.txt"
elapsed=$(( $(date +%s) - started ))

{
    echo "# hdfmdx benchmark"
    echo
    echo "$(date -u +%Y-%m-%d), $(nproc) cores, $(uname -m), $(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -n 1)."
    echo "Instructions: median over $paddings stack offsets spread over the 4 KB period (least and greatest beside it);"
    echo "wall: median of $runs interleaved rounds on one CPU, with its quartiles; × hdfmdx is the median of the"
    echo "command's ratios to hdfmdx's run in the same round, with their quartiles (above 1: hdfmdx is ahead)."
    echo "The whole bench took $((elapsed / 60)) min $((elapsed % 60)) s."
    echo
    echo "| workload | command | instructions | least | greatest | × hdfmdx | wall ms | quartiles | × hdfmdx | quartiles | peak RSS KB | − hdfmdx KB |"
    echo "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
    awk 'NR == FNR { if ($2 == "hdfmdx") { i[$1] = $3; m[$1] = $7 } next }
         $1 != "start-up" {
             printf "| %s | %s | %.0f | %.0f | %.0f | %.3f | %.2f | %.2f–%.2f | %.2f | %.2f–%.2f | %d | %+d |\n", $1, $2, $3, $4, $5, $3 / i[$1], $6, $10, $11, $12, $13, $14, $7, $7 - m[$1]
         }' "$results/raw.txt" "$results/raw.txt"
    echo
    echo "Start-up, each build printing its usage text (no file touched), instructions:"
    echo
    awk '$1 == "start-up" { printf "- %s: %.0f (%.0f to %.0f)\n", $2, $3, $4, $5 }' "$results/raw.txt"
    echo
    echo "## Targets, on medians"
    echo
    awk -v peers="$peers" '
        { i[$1, $2] = $3; w[$1, $2] = $12; m[$1, $2] = $7; if ($1 != "start-up" && !($1 in seen)) { seen[$1] = 1; order[++nw] = $1 } }
        function check(ok, text) { printf "- %s: %s\n", ok ? "met" : "MISSED", text; if (!ok) missed++ }
        END {
            for (o = 1; o <= nw; o++) if ((wl = order[o]) != "data-empty") {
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
                    ri = i[wl, p[k]] / i[wl, "hdfmdx"]; rw = w[wl, p[k]]
                    check(ri > 1 && rw > 1, sprintf("%s: ahead of %s (%.2f x the instructions, %.2f x the wall time)", wl, p[k], ri, rw))
                }
            }
            for (o = 1; o <= nw; o++) if (i[wl = order[o], "ncdump"] > 0)
                printf "- reported: %s: ncdump-hdf -h %.2f x hdfmdx instructions, %.2f x wall; one opening (floor-1) %.2f x\n", wl, i[wl, "ncdump"] / i[wl, "hdfmdx"], w[wl, "ncdump"], i[wl, "floor-1"] / i[wl, "hdfmdx"]
            printf "\n%s\n", missed ? missed " target(s) missed" : "all targets met"
            exit missed > 0
        }' "$results/raw.txt" || status=1
} >"$results/results.md"
"$top/bench/plot.sh" "$results/raw.txt" "$results"
cat "$results/results.md"
exit "${status:-0}"
