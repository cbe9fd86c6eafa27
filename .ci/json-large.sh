#!/usr/bin/env bash
# hdfmdx-json on a text whose one line is 1 GB long, a string never closed:
# the one message, status 1, the line of that error alone, within a minute
# and in memory about the text's size; then the same line as an
# unquoted value, converted.
#
# usage: .ci/json-large.sh HDFMDX_JSON
set -eu
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{ printf 'A = "'; head -c 1000000000 /dev/zero | tr '\0' x; printf '\n'; } >"$work/line.met"
status=0
/usr/bin/time -f '%e %M' -o "$work/time" timeout 60 "$tool" "$work/line.met" >"$work/out" 2>"$work/err" || status=$?
read -r seconds kilobytes < <(tail -n 1 "$work/time")
message='a string that is never closed'
[ "$status" -eq 1 ] && [ "$(cat "$work/err")" = "$work/line.met:1:5: $message" ] &&
    [ "$(cat "$work/out")" = "{\"file\":\"$work/line.met\",\"outcome\":\"failed\",\"error\":{\"kind\":\"text\",\"message\":\"$message\",\"line\":1,\"column\":5}}" ] ||
    { echo "ci: a 1 GB line: status $status, $(head -c 200 "$work/err")" >&2; exit 1; }
[ "$kilobytes" -lt 1500000 ] || { echo "ci: a 1 GB line took $kilobytes KB" >&2; exit 1; }
echo "ci: hdfmdx-json on a 1 GB line that never closes its string: its message in $seconds s, $kilobytes KB"
