#!/bin/sh
# Sorts the fuzz target's findings: judge.sh decides each (the library's,
# HDF4 or FUZZ_LIBRARY, the tool's, or no longer a fault), JOBS at a time.
# Prints one line per input, the report of each that is the tool's, and a
# count per place in the library;
# fails when any finding is the tool's. The whole triage takes at most
# SECONDS: findings not judged by then are listed as unjudged, which does
# not fail it.
#
# usage: fuzz/triage.sh FUZZ_TARGET READER JOBS SECONDS INPUT...
set -u
target=$1 reader=$2 jobs=$3 seconds=$4
shift 4
library=${FUZZ_LIBRARY:-hdf4}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

# A verdict is written whole or not at all: a judge cut off by the time
# limit leaves none.
for input in "$@"; do printf '%s\0' "$input"; done >"$work/inputs"
"$here/bounded.sh" "$seconds" xargs -0 -a "$work/inputs" -P "$jobs" -I{} sh -c \
    'out=$5/$(basename "$4"); "$1" "$2" "$3" "$4" >"$out.part" 2>"$out.report" && mv "$out.part" "$out"' \
    sh "$here/judge.sh" "$target" "$reader" {} "$work" || true

for input in "$@"; do
    verdict=$work/$(basename "$input")
    if [ -f "$verdict" ]; then cat "$verdict"; else echo "unjudged $(basename "$input") (out of time)"; fi
done >"$work/verdicts"
while read -r kind name rest; do
    echo "$kind $name $rest"
    [ "$kind" = TOOL ] && sed 's/^/    /' "$work/${name%:}.report"
done <"$work/verdicts"
sed -n "s/^$library [^ ]* \\([^(][^ ]*\\)\$/\\1/p; s/^$library [^ ]* (no frame.*/(no frame; the minimal reader fails too)/p" "$work/verdicts" |
    sort | uniq -c | sort -rn | sed "s/^/  in $library: /"
count() { grep -c "^$1 " "$work/verdicts"; }
echo "triage: $(count "$library") in $library, $(count TOOL) in the tool, $(count clean) no longer fail, $(count unjudged) unjudged"
[ "$(count TOOL)" -eq 0 ]
