#!/bin/sh
# hdfmdx-json on every granule in a folder that holds NAME and NAME.expected
# side by side: each granule and each text converts with status 0 and
# nothing on the standard error stream (an empty text, from a granule
# without metadata, is named an empty file, and from the standard input
# gives no documents); each line is JSON with no repeated
# key that holds every value of the text, as often and with its digits
# (tests/json_values.py) and is valid under docs/hdfmdx-json.schema.json
# (python3-jsonschema); a text gives the granule's documents of hdfmdx's
# three groups (the granule's others follow them), read from its file or
# from the standard input; all of them at once give one line each, in
# order.
# usage: json_conformance.sh HDFMDX_JSON DIR
set -u
tool=$1 dir=$2
here=$(cd "$(dirname "$0")" && pwd)
schema=$here/../docs/hdfmdx-json.schema.json
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failed=0 passed=0
fail() { echo "FAIL $name: $*"; cat "$work/stderr"; failed=$((failed + 1)); }
metadata() { jq -c '[.documents[].metadata]' "$1"; }
# A granule's line with only the documents of hdfmdx's three groups (jq
# writes 180.0 as 180 in both lines alike).
three() {
    jq -c '.documents |= map(select(.group == "CollectionMetadata" or .group == "CoreMetadata" or
        .group == "ArchiveMetadata"))' "$1"
}
for expected in "$dir"/*.expected; do
    [ -e "$expected" ] || { echo "json conformance: no granules in $dir"; exit 1; }
    granule=${expected%.expected}
    name=$(basename "$granule")
    if ! "$tool" "$granule" >"$work/granule.json" 2>"$work/stderr" || [ -s "$work/stderr" ]; then
        fail "the granule did not convert"
    elif ! "$tool" - <"$expected" >"$work/input.json" 2>"$work/stderr" || [ -s "$work/stderr" ]; then
        fail "its text did not convert from the standard input"
    elif [ ! -s "$expected" ] && { "$tool" "$expected" >"$work/text.json" 2>"$work/stderr" ||
        [ "$(jq -c .error "$work/text.json")" != '{"kind":"empty","message":"an empty file (0 bytes)"}' ]; }; then
        fail "its empty text is not named an empty file"
    elif [ ! -s "$expected" ] && ! cp "$work/input.json" "$work/text.json"; then
        fail "cannot copy"
    elif [ -s "$expected" ] && { ! "$tool" "$expected" >"$work/text.json" 2>"$work/stderr" || [ -s "$work/stderr" ]; }; then
        fail "its text did not convert"
    elif ! three "$work/granule.json" >"$work/three.json"; then
        fail "cannot select the three groups"
    elif ! python3 "$here/json_values.py" "$expected" "$work/granule.json" "$schema" >/dev/null 2>"$work/stderr" ||
        ! python3 "$here/json_values.py" "$expected" "$work/text.json" "$schema" >/dev/null 2>>"$work/stderr"; then
        fail "values lost, or not under the schema"
    elif [ "$(metadata "$work/three.json")" != "$(metadata "$work/text.json")" ] ||
        [ "$(metadata "$work/input.json")" != "$(metadata "$work/text.json")" ]; then
        fail "the text's documents are not the granule's"
    elif [ "$(jq -r .file "$work/granule.json")" != "$granule" ]; then
        fail "the line names $(jq -r .file "$work/granule.json")"
    else
        passed=$((passed + 1))
    fi
done
set --
for expected in "$dir"/*.expected; do
    [ -s "$expected" ] && set -- "$@" "$expected"
done
for expected in "$dir"/*.expected; do set -- "$@" "${expected%.expected}"; done
"$tool" "$@" >"$work/all.json" 2>"$work/stderr" || { name=all; fail "status $?"; }
[ "$(jq -r .file "$work/all.json")" = "$(printf '%s\n' "$@")" ] || { name=all; fail "the lines are not one a file, in order"; }
echo "json conformance: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
