#!/bin/sh
# The records of every granule in a folder (NAME beside NAME.expected, or
# an HDF-EOS5 granule NAME.he5):
# each STAC Item valid under STAC 1.0.0's item.json with GeoJSON's schemas,
# and under the schema of each extension it names, each UMM-G record under
# UMM-G 1.6.6's, all checked by ajv (installed here from npm, in a folder
# of this run's); every grid asset as GDAL opens it (records_grids.py:
# shape, transform and CRS, on Debian's pyproj); and each record's time range,
# identifiers, footprint and attributes equal to what the granule's text
# says (tests/records_values.py, which reads the plain line on its own).
# Each mode's outcome comes from --outcomes: a granule without metadata
# gives no record, one without what a record needs a failure of kind record
# that the text bears out. The --stac stream of every file of the folder,
# granules or not, holds Items alone: one JSON object a line, and as many
# features as lines for GDAL's GeoJSONSeq reader (gdal-bin). The
# --stac-collection lines of the folder are valid STAC 1.0.0 Collections,
# one for each collection of its Items, whose extents hold them.
# usage: records_check.sh HDFMDX_JSON DIR SCHEMAS_DIR
set -eu
tool=$1 dir=$2 schemas=$(cd "$3" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
npm install --prefix "$work/ajv" --no-audit --no-fund --no-save ajv@8 ajv-formats@3 >/dev/null
validate() { (cd "$work/ajv" && node "$schemas/validate.cjs" "$@"); }
failed=0
for granule in "$dir"/*; do
    [ -e "$granule.expected" ] || [ "${granule%.he5}" != "$granule" ] || continue
    name=$(basename "$granule")
    for mode in plain stac umm-g summary; do
        flag=--$mode
        [ "$mode" = plain ] && flag=--
        # A FILE without a record ends with status 1, which the values' check judges.
        "$tool" "--outcomes=$work/$name.$mode.outcome" "$flag" "$granule" >"$work/$name.$mode" \
            2>"$work/$name.$mode.err" || :
    done
    for mode in stac umm-g; do
        ! grep -Eq '"outcome":"(metadata|partial)"' "$work/$name.$mode.outcome" ||
            cp "$work/$name.$mode" "$work/$name.$mode.json"
    done
done
"$tool" --stac "$dir"/* >"$work/stream.stac" 2>/dev/null || :
"$tool" --stac-collection "$dir"/* >"$work/collections.jsonl" 2>/dev/null || :
split -l 1 -d --additional-suffix=.json "$work/collections.jsonl" "$work/collection-"
lines=$(wc -l <"$work/stream.stac")
objects=$(jq -c 'select(.type == "Feature" and .stac_version == "1.0.0") | .id' "$work/stream.stac" | wc -l)
features=$(ogrinfo -ro -al -so "GeoJSONSeq:$work/stream.stac" | sed -n 's/^Feature Count: //p')
if [ "$lines" -eq 0 ] || [ "$objects" -ne "$lines" ] || [ "$features" != "$lines" ]; then
    echo "records: the --stac stream has $lines lines, $objects STAC Items, $features GeoJSONSeq features"
    failed=1
fi
set -- "$work"/*.stac.json
[ -e "$1" ] || { echo "records: no STAC Items"; exit 1; }
validate https://schemas.stacspec.org/v1.0.0/item-spec/json-schema/item.json "$@" || failed=1
for extension in $(jq -r '.stac_extensions[]' "$@" | sort -u); do
    validate "$extension" $(grep -lF "\"$extension\"" "$@") || failed=1
done
/usr/bin/python3 "$here/records_grids.py" "$work" || failed=1
validate https://cdn.earthdata.nasa.gov/umm/granule/v1.6.6 "$work"/*.umm-g.json || failed=1
validate https://schemas.stacspec.org/v1.0.0/collection-spec/json-schema/collection.json "$work"/collection-*.json ||
    failed=1
python3 "$here/records_values.py" "$work" || failed=1
[ "$failed" -eq 0 ] && echo "records: $# STAC Items and UMM-G records valid, their values the text's"
exit "$failed"
