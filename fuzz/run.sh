#!/bin/sh
# Builds the fuzz targets with clang and runs the extraction's for SECONDS,
# in JOBS processes, over the seed corpus (written by the fixture writer),
# the regression inputs kept in fuzz/regressions and, where they exist, real
# granules. The regression inputs are judged first: each must be HDF4's.
# Inputs that crash inside HDF4 do not stop the campaign: they are kept in
# the build's fuzz/artifacts folder and sorted at the end. Then the ODL
# parser's target runs for half as long over the sample's and the granules'
# texts: it has no library under it, so any finding there is the parser's
# and fails the run. Then, where the build reads HDF-EOS5, its reading for
# as long over HDF-EOS5 fixtures and the real granules of the folder
# beside GRANULE_FOLDER (hdf-eos5), its findings sorted as HDF4's are:
# a fault whose first frame is HDF5's is the library's. The whole run, builds and triage included, ends within
# twice SECONDS plus three minutes, and the regression inputs' judging (two
# minutes at most), and leaves no process behind.
#
# usage: fuzz/run.sh SECONDS [JOBS] [GRANULE_FOLDER]
set -eu
seconds=${1:?usage: fuzz/run.sh SECONDS [JOBS] [GRANULE_FOLDER]}
jobs=${2:-1}
granules=${3:-}
deadline=$(($(date +%s) + seconds + 110))
top=$(cd "$(dirname "$0")/.." && pwd)
build=${HDFMDX_FUZZ_BUILD:-$top/build-fuzz}
export FUZZ_TIMEOUT=10 FUZZ_RSS_MB=2048

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DHDFMDX_FUZZ=ON -DHDFMDX_TESTS=OFF >/dev/null
eos5_targets=
grep -q '^HDFMDX_HDF5:BOOL=ON$' "$build/CMakeCache.txt" && eos5_targets="fuzz_eos5 hdfmdx-eos5-fixture hdfmdx-eos5-floor"
# shellcheck disable=SC2086 # one word a target
cmake --build "$build" -j --target fuzz_extract fuzz_odl hdfmdx-make-corpus hdfmdx-reference-fuzz $eos5_targets >/dev/null

seeds=$build/fuzz/seeds
corpus=$build/fuzz/corpus
artifacts=$build/fuzz/artifacts
rm -rf "$artifacts"
mkdir -p "$seeds" "$corpus" "$artifacts"
"$build/fuzz/hdfmdx-make-corpus" "$seeds"
if [ -n "$granules" ] && [ -d "$granules" ]; then
    for granule in "$granules"/*; do
        case $granule in *.expected | *.md) ;; *) cp "$granule" "$seeds/" ;; esac
    done
fi
# Inputs kept from earlier findings seed the campaign.
cp "$top/fuzz/regressions"/* "$seeds/"

# An input HDF4 opens once and refuses later ends the target's call there,
# as it ends a run, and is no finding.
for input in "$top/fuzz/regressions"/hdf4-later-opening-refused*; do
    ran=0
    "$top/fuzz/bounded.sh" 60 "$build/fuzz/fuzz_extract" -runs=1 "$input" >"$build/fuzz/later.log" 2>&1 || ran=$?
    if [ "$ran" -ne 0 ] || grep -q 'ERROR' "$build/fuzz/later.log"; then
        echo "fuzz: the target reported ${input##*/}, which ends a run by design:"
        tail -n 20 "$build/fuzz/later.log"
        exit 1
    fi
    echo "fuzz: ${input##*/}: no finding"
done

# Every other kept input is a fault of HDF4's that the triage must put on
# HDF4 (a frameless one through the minimal reader's same readings), before
# the campaign spends its time; the time this takes is added to the run's.
checked=$(date +%s)
set --
for input in "$top/fuzz/regressions"/hdf4-*; do
    case $input in *later-opening-refused*) ;; *) set -- "$@" "$input" ;; esac
done
"$top/fuzz/triage.sh" "$build/fuzz/fuzz_extract" "$build/testkit/hdfmdx-reference-fuzz" "$jobs" 120 "$@" \
    >"$build/fuzz/regressions.log" || true
if [ "$(grep -c '^hdf4 ' "$build/fuzz/regressions.log")" -ne $# ]; then
    echo "fuzz: a kept input is not judged HDF4's:"
    cat "$build/fuzz/regressions.log"
    exit 1
fi
echo "fuzz: $# kept inputs judged HDF4's"
deadline=$((deadline + $(date +%s) - checked))

# Fork mode goes on past the inputs that crash inside HDF4; the triage
# afterwards fails the run when any finding is the tool's own. A job can
# hang past its time where HDF4 has corrupted the heap (LeakSanitizer's
# tracer dies on it and leaves the job waiting), and loading the corpus
# takes longer on a busy machine, so the campaign is bounded by what is
# left of the run's time but half a minute for the triage.
cd "$artifacts"
status=0
"$top/fuzz/bounded.sh" $((deadline - $(date +%s) - 30)) "$build/fuzz/fuzz_extract" -fork="$jobs" \
    -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -max_total_time="$seconds" \
    -timeout="$FUZZ_TIMEOUT" -rss_limit_mb="$FUZZ_RSS_MB" -use_value_profile=1 \
    -artifact_prefix="$artifacts/" "$corpus" "$seeds" 2>"$build/fuzz/campaign.log" || status=$?
grep -E '^#[0-9]+' "$build/fuzz/campaign.log" | tail -n 1
# Fork mode ends with the status of the last finding it went past; only a
# campaign that ended before its time by itself is a failure here.
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "fuzz: the campaign was stopped at the run's time limit"
elif ! grep -q '^INFO: fuzzed for' "$build/fuzz/campaign.log"; then
    tail -n 20 "$build/fuzz/campaign.log"
    exit "$((status == 0 ? 1 : status))"
fi
# The names are libFuzzer's: a kind and a hash, without blanks.
set -- $(find "$artifacts" -maxdepth 1 -type f -name '*-*' | sort)
triaged=0
"$top/fuzz/triage.sh" "$build/fuzz/fuzz_extract" "$build/testkit/hdfmdx-reference-fuzz" "$jobs" \
    $((deadline - $(date +%s))) "$@" || triaged=$?

odl=$build/fuzz/odl
rm -rf "$odl"
mkdir -p "$odl/seeds" "$odl/corpus" "$odl/artifacts"
cp "$top/sample"/*.odl "$odl/seeds/"
if [ -n "$granules" ] && [ -d "$granules" ]; then
    for text in "$granules"/*.expected; do [ -s "$text" ] && cp "$text" "$odl/seeds/"; done
fi
odl_seconds=$((seconds / 2))
status=0
"$top/fuzz/bounded.sh" $((odl_seconds + 60)) "$build/fuzz/fuzz_odl" -fork="$jobs" -max_total_time="$odl_seconds" \
    -timeout="$FUZZ_TIMEOUT" -rss_limit_mb="$FUZZ_RSS_MB" -artifact_prefix="$odl/artifacts/" \
    "$odl/corpus" "$odl/seeds" 2>"$odl/campaign.log" || status=$?
grep -E '^#[0-9]+' "$odl/campaign.log" | tail -n 1
findings=$(find "$odl/artifacts" -type f | wc -l)
echo "fuzz: the ODL parser for $odl_seconds s: $findings findings, status $status"
if [ "$findings" -ne 0 ] || { [ "$status" -ne 0 ] && [ "$status" -ne 124 ]; }; then
    tail -n 40 "$odl/campaign.log"
    exit 1
fi
[ -n "$eos5_targets" ] || exit "$triaged"

eos5=$build/fuzz/eos5
rm -rf "$eos5"
mkdir -p "$eos5/seeds" "$eos5/corpus" "$eos5/artifacts"
printf 'GROUP = INVENTORYMETADATA\n  OBJECT = SHORTNAME\n    VALUE = "ML2IWC"\n  END_OBJECT = SHORTNAME\nEND_GROUP = INVENTORYMETADATA\nEND\n' \
    >"$eos5/core.met"
for datasets in 0 3; do
    "$build/testkit/hdfmdx-eos5-fixture" "$eos5/seeds/fixture-$datasets.he5" "$eos5/core.met" "$datasets"
done
if [ -n "$granules" ] && [ -d "$granules/../hdf-eos5" ]; then
    for granule in "$granules"/../hdf-eos5/*.he5; do [ ! -e "$granule" ] || cp "$granule" "$eos5/seeds/"; done
fi
status=0
(cd "$eos5/artifacts" && "$top/fuzz/bounded.sh" $((odl_seconds + 60)) "$build/fuzz/fuzz_eos5" -fork="$jobs" \
    -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -max_total_time="$odl_seconds" \
    -timeout="$FUZZ_TIMEOUT" -rss_limit_mb="$FUZZ_RSS_MB" -artifact_prefix="$eos5/artifacts/" \
    "$eos5/corpus" "$eos5/seeds" 2>"$eos5/campaign.log") || status=$?
grep -E '^#[0-9]+' "$eos5/campaign.log" | tail -n 1
if [ "$status" -ne 124 ] && [ "$status" -ne 137 ] && ! grep -q '^INFO: fuzzed for' "$eos5/campaign.log"; then
    tail -n 20 "$eos5/campaign.log"
    exit "$((status == 0 ? 1 : status))"
fi
set -- $(find "$eos5/artifacts" -maxdepth 1 -type f -name '*-*' | sort)
echo "fuzz: the HDF-EOS5 reading for $odl_seconds s: $# findings"
FUZZ_LIBRARY=hdf5 "$top/fuzz/triage.sh" "$build/fuzz/fuzz_eos5" "$build/testkit/hdfmdx-eos5-floor" "$jobs" 60 "$@" ||
    triaged=1
exit "$triaged"
