#!/bin/sh
# Runs hdfmdx on every granule in a folder that holds NAME and NAME.expected
# side by side, and fails on any byte of difference or a run that fails.
# usage: conformance.sh HDFMDX DIR
set -u
tool=$1 dir=$2
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failed=0 passed=0
for expected in "$dir"/*.expected; do
    [ -e "$expected" ] || { echo "conformance: no granules in $dir"; exit 1; }
    granule=${expected%.expected}
    name=$(basename "$granule")
    if "$tool" "$granule" "$work/$name.met" >/dev/null 2>"$work/stderr" &&
        [ ! -s "$work/stderr" ] && cmp -s "$work/$name.met" "$expected"; then
        passed=$((passed + 1))
    else
        echo "FAIL $name"
        cat "$work/stderr"
        failed=$((failed + 1))
    fi
done
echo "conformance: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
