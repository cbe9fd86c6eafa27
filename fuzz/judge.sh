#!/bin/sh
# Whose fault one fuzz finding is. The input runs again through the fuzz
# target; the first frame of the report's first stack that is the
# library's (HDF4's libraries, or zlib and JPEG under them; HDF5's
# functions, linked into the target) or the project's own code decides.
# A finding with no such frame (an out-of-memory report, a hang, a re-run
# that no longer fails) is decided by the minimal reader, built on the same
# HDF4 with the same sanitizers and making the same readings as the target:
# it is the tool's only when the reader reads the input cleanly, within half
# the time and memory the target had, and the target does not. Prints one
# line: "LIBRARY NAME WHERE", "TOOL NAME WHY" or "clean NAME", LIBRARY
# being FUZZ_LIBRARY (hdf4 unless set); for a TOOL line, the report goes to
# the standard error stream.
#
# usage: fuzz/judge.sh FUZZ_TARGET READER INPUT
# FUZZ_TIMEOUT and FUZZ_RSS_MB are the target's limits, as the campaign
# gave them (10 s and 2048 MB).
set -u
target=$1 reader=$2 input=$3
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
name=$(basename "$input")
seconds=${FUZZ_TIMEOUT:-10} megabytes=${FUZZ_RSS_MB:-2048} library=${FUZZ_LIBRARY:-hdf4}
report=$(mktemp) || exit 1
trap 'rm -f "$report"' EXIT

# A re-run is for the report's stacks: no leak check at its exit, which on a
# large heap can outlast the re-run's time, except for a leak finding,
# whose report is that check's.
case $name in leak-*) leaks=1 ;; *) leaks=0 ;; esac
ASAN_OPTIONS=detect_leaks=$leaks "$here/bounded.sh" $((seconds * 3)) "$target" -timeout=$seconds -rss_limit_mb=$megabytes -runs=1 "$input" >"$report" 2>&1
status=$?
[ "$status" -eq 0 ] && tool_fails= || tool_fails="status $status"
[ "$status" -eq 124 ] || [ "$status" -eq 137 ] && tool_fails="no end in $((seconds * 3)) s"

# The HDF-EOS5 reading's file driver copies what HDF5 asks into the buffer
# HDF5 gives (served::read, and the fuzz target's Memory::read beneath
# it): a fault there is in what it was asked, so its frames decide nothing
# and the caller's frame, HDF5's, does.
frame=$(awk -v top="$top/" '
    /^ *#[0-9]+ / && /(served::read|Memory::read)\(/ { seen = 1; next }
    /^ *#[0-9]+ / {
        seen = 1
        if (index($0, top "src/") || index($0, top "fuzz/") || index($0, top "testkit/")) { print "tool " $0; exit }
        if ($0 ~ /\/lib(mfhdf|df|hdf|mfhdfalt|dfalt|z|jpeg)\.so/ || $0 ~ / in H5[A-Za-z0-9_]* /) { print "lib " $0; exit }
        next
    }
    seen { exit }' "$report")
case $frame in
lib*)
    # "in FUNCTION (MODULE+OFFSET)", or "(MODULE+OFFSET)" where the library has no symbols.
    echo "$library $name $(echo "$frame" | sed -E 's/^lib +#[0-9]+ 0x[0-9a-f]+ in ([^ ]+).*/\1/; s/^lib +#[0-9]+ 0x[0-9a-f]+ +\(.*\/([^/)]*)\).*/\1/')"
    exit 0 ;;
tool*)
    echo "TOOL $name: ${frame#tool }"
    sed -n '1,60p' "$report" >&2
    exit 0 ;;
esac

ASAN_OPTIONS=hard_rss_limit_mb=$((megabytes / 2)) "$here/bounded.sh" $((seconds / 2)) "$reader" "$input" >"$report" 2>&1
status=$?
case $status in
0 | 1) reader_fails= ;;
124 | 137) reader_fails="no end in $((seconds / 2)) s" ;;
*) reader_fails="status $status" ;;
esac
if [ -n "$reader_fails" ]; then
    echo "$library $name (no frame; the tool: ${tool_fails:-clean on this run}; the minimal reader: $reader_fails)"
elif [ -n "$tool_fails" ]; then
    echo "TOOL $name: $tool_fails, where the minimal reader reads it cleanly"
else
    echo "clean $name"
fi
