#!/bin/sh
# Builds the fuzz target with clang and runs it for a given time, in JOBS
# processes, over the seed corpus (written by the fixture writer), the
# regression inputs kept in fuzz/regressions and, where they exist, real
# granules. Inputs that crash inside HDF4 do not stop the campaign: they are
# kept in the build's fuzz/artifacts folder and sorted at the end.
#
# usage: fuzz/run.sh SECONDS [JOBS] [GRANULE_FOLDER]
set -eu
seconds=${1:?usage: fuzz/run.sh SECONDS [JOBS] [GRANULE_FOLDER]}
jobs=${2:-1}
granules=${3:-}
top=$(cd "$(dirname "$0")/.." && pwd)
build=${HDFMDX_FUZZ_BUILD:-$top/build-fuzz}

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DHDFMDX_FUZZ=ON -DHDFMDX_TESTS=OFF >/dev/null
cmake --build "$build" -j --target fuzz_extract hdfmdx-make-corpus >/dev/null

seeds=$build/fuzz/seeds
corpus=$build/fuzz/corpus
artifacts=$build/fuzz/artifacts
mkdir -p "$seeds" "$corpus" "$artifacts"
"$build/fuzz/hdfmdx-make-corpus" "$seeds"
if [ -n "$granules" ] && [ -d "$granules" ]; then
    for granule in "$granules"/*; do
        case $granule in *.expected | *.md) ;; *) cp "$granule" "$seeds/" ;; esac
    done
fi

# Inputs kept from earlier findings: none may be the tool's fault again, and
# they seed the campaign.
if [ -d "$top/fuzz/regressions" ] && [ -n "$(ls -A "$top/fuzz/regressions")" ]; then
    "$top/fuzz/triage.sh" "$build/fuzz/fuzz_extract" "$top/fuzz/regressions"/* >"$build/fuzz/regressions.log" ||
        { cat "$build/fuzz/regressions.log"; exit 1; }
    cp "$top/fuzz/regressions"/* "$seeds/"
fi

# Fork mode goes on past the inputs that crash inside HDF4; the triage
# afterwards fails the run when any finding is the tool's own. A job can
# hang past its time where HDF4 has corrupted the heap (LeakSanitizer's
# tracer dies on it and leaves the job waiting), so timeout ends the whole
# process group a while after the campaign's time.
cd "$artifacts"
timeout -k 10 $((seconds + 120)) "$build/fuzz/fuzz_extract" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -use_value_profile=1 \
    -artifact_prefix="$artifacts/" "$corpus" "$seeds" 2>"$build/fuzz/campaign.log" || status=$?
grep -E '^#[0-9]+' "$build/fuzz/campaign.log" | tail -n 1
# Fork mode ends with the status of the last finding it went past; only a
# campaign that did not run its time is a failure here.
grep -q '^INFO: fuzzed for' "$build/fuzz/campaign.log" ||
    { tail -n 20 "$build/fuzz/campaign.log"; exit "${status:-1}"; }
# The names are libFuzzer's: a kind and a hash, without blanks.
set -- $(find "$artifacts" -maxdepth 1 -type f -name '*-*' | sort)
"$top/fuzz/triage.sh" "$build/fuzz/fuzz_extract" "$@"
