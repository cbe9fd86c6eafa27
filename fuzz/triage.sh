#!/bin/sh
# Sorts the fuzz target's findings: each input is run again through the
# target, and the first frame of the report past the sanitizer, libFuzzer
# and the C library decides whose fault it is (HDF4's libdf or libmfhdf, or
# the tool's own). Prints one line per input and a count per HDF4 function;
# fails when any finding is the tool's or cannot be told.
#
# usage: fuzz/triage.sh FUZZ_TARGET INPUT...
set -u
target=$1
shift
report=$(mktemp) || exit 1
trap 'rm -f "$report"' EXIT
hdf4=0 tool=0 clean=0
summary=
for input in "$@"; do
    timeout -k 5 120 "$target" -timeout=10 -rss_limit_mb=2048 -runs=1 "$input" >"$report" 2>&1 && { clean=$((clean + 1)); continue; }
    frame=$(grep -E '^ *#[0-9]+ ' "$report" |
        grep -vE '__interceptor_|libsanitizer|compiler-rt|fuzzer::|__sanitizer|libc\.so|libc_start|__libc_|_start ' |
        head -n 1)
    case $frame in
    *libdf.so* | *libmfhdf.so* | *libhdf.so* | *libdfalt.so* | *libmfhdfalt.so*)
        where=$(echo "$frame" | sed -E 's/^ *#[0-9]+ 0x[0-9a-f]+ in ([^ ]+).*/\1/; s/^ *#[0-9]+ 0x[0-9a-f]+ +\(([^+]*).*/\1/')
        hdf4=$((hdf4 + 1))
        summary="$summary$where
"
        echo "hdf4 $(basename "$input") $where"
        ;;
    *)
        tool=$((tool + 1))
        echo "TOOL $(basename "$input"): ${frame:-no frame in the report}"
        sed -n '1,40p' "$report"
        ;;
    esac
done
printf '%s' "$summary" | sort | uniq -c | sort -rn | sed 's/^/  in HDF4: /'
echo "triage: $hdf4 in HDF4, $tool in the tool, $clean no longer reproduce"
[ "$tool" -eq 0 ]
