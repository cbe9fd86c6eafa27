#!/bin/sh
# The job array script's memory limit, run without Slurm as one task: under
# HDFMDX_MEMORY=16M a granule of 4,000 data sets, which HDF4 needs more than
# that to open, is the one failure line while a small granule beside it is
# extracted; under the default limit both are; with HDFMDX_JSON=1 each gets
# its JSON too, and with HDFMDX_RECORDS its records (an HDF-EOS5 granule,
# whose .met fails, too); a limit that is not a size stops the task before
# any run.
#
# usage: tests/job_script_test.sh BUILD_DIR
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/testkit/hdfmdx-fixture" small.hdf "CoreMetadata.0=small"
"$build/testkit/hdfmdx-fixture" big.hdf "CoreMetadata.0=big" --data-sets=4000
printf '%s\n' small.hdf big.hdf >manifest
export HDFMDX="$build/hdfmdx" SLURM_CPUS_PER_TASK=2

fail() { echo "FAIL $*" >&2; exit 1; }
status=0
HDFMDX_MEMORY=16M "$top/contrib/slurm/hdfmdx-array.sh" manifest 2>/dev/null || status=$?
[ "$status" -eq 1 ] || fail "status $status under 16M"
[ "$(cat small.met)" = small ] || fail "small.met under 16M"
[ ! -e big.met ] || fail "big.met under 16M"
# How HDF4 fails without memory is its own: status 1 and its message, or a
# crash (some builds); either way the granule is one failure line.
awk -F '\t' '$1 == "big.hdf" && $2 != "" && $2 != 0 { lines++ } END { exit lines != 1 || NR != 1 }' \
    hdfmdx-failed.0.0.tsv || fail "failure file under 16M: $(cat hdfmdx-failed.0.0.tsv)"

rm -f small.met
"$top/contrib/slurm/hdfmdx-array.sh" manifest || fail "status $? under the default limit"
[ "$(cat small.met big.met)" = smallbig ] || fail "outputs under the default limit"

# HDFMDX_JSON=1: NAME.json beside each NAME.met, as hdfmdx-json gives it; a
# granule whose text is not ODL keeps its .met and is a json failure; a
# second job makes the JSON that a .met lacks, and nothing else.
"$build/testkit/hdfmdx-fixture" odl.hdf "CoreMetadata.0=A = 1"
"$build/testkit/hdfmdx-fixture" letter.hdf "CoreMetadata.0=Dear reader,"
printf '%s\n' odl.hdf letter.hdf >manifest
status=0
HDFMDX_JSON=1 SLURM_JOB_ID=7 "$top/contrib/slurm/hdfmdx-array.sh" manifest 2>/dev/null || status=$?
[ "$status" -eq 1 ] || fail "status $status with HDFMDX_JSON=1"
[ "$(cat odl.json)" = '{"file":"odl.hdf","outcome":"metadata","documents":[{"group":"CoreMetadata","attributes":["CoreMetadata.0"],"metadata":{"A":[1]}}]}' ] ||
    fail "odl.json: $(cat odl.json)"
[ "$(cat letter.met)" = "Dear reader," ] && [ ! -e letter.json ] || fail "letter.met and letter.json"
[ "$(cut -f 1,2 hdfmdx-failed.7.0.tsv)" = "letter.hdf	json:1" ] || fail "failure file: $(cat hdfmdx-failed.7.0.tsv)"
rm odl.json
HDFMDX_JSON=1 SLURM_JOB_ID=8 "$top/contrib/slurm/hdfmdx-array.sh" manifest 2>/dev/null || true
[ -s odl.json ] && [ "$(cut -f 1 hdfmdx-failed.8.0.tsv)" = letter.hdf ] || fail "the second job with HDFMDX_JSON=1"

# HDFMDX_RECORDS: each record beside the .met, hdfmdx-json's line for it; a
# granule without metadata gets none and no failure; one whose metadata
# lacks what a record needs is a failure of that record, its others kept.
"$build/testkit/hdfmdx-fixture" timed.hdf "CoreMetadata.0=OBJECT = RANGEBEGINNINGDATE
VALUE = \"2008-10-22\"
END_OBJECT = RANGEBEGINNINGDATE
OBJECT = RANGEENDINGDATE
VALUE = \"2008-10-23\"
END_OBJECT = RANGEENDINGDATE
END
"
"$build/testkit/hdfmdx-fixture" bare.hdf "HDFEOSVersion=HDFEOS_V2.17"
printf '%s\n' timed.hdf bare.hdf odl.hdf >manifest
status=0
HDFMDX_RECORDS="stac umm-g summary" SLURM_JOB_ID=9 "$top/contrib/slurm/hdfmdx-array.sh" manifest 2>err || status=$?
[ "$status" -eq 1 ] || fail "status $status with HDFMDX_RECORDS"
grep -q '^hdfmdx-array: 2 granule(s) failed; see ' err || fail "job 9 said: $(cat err)"
for mode in stac summary; do
    [ "$(cat "timed.$mode.json")" = "$("$build/hdfmdx-json" "--$mode" timed.hdf)" ] || fail "timed.$mode.json"
done
[ -e bare.met ] && [ ! -e bare.stac.json ] && [ ! -e bare.summary.json ] || fail "records of a granule without metadata"
[ -s odl.summary.json ] && [ ! -e odl.stac.json ] || fail "odl's records"
# A granule's record failures are its one line, their messages side by side.
[ "$(sort hdfmdx-failed.9.0.tsv | cut -f 1,2)" = "odl.hdf	stac:1,umm-g:1
timed.hdf	umm-g:1" ] || fail "failure file: $(cat hdfmdx-failed.9.0.tsv)"
grep -q '^odl.hdf	stac:1,umm-g:1	odl.hdf: no time range in the metadata, which a STAC Item needs; odl.hdf: no production time' \
    hdfmdx-failed.9.0.tsv || fail "failure file's messages: $(cat hdfmdx-failed.9.0.tsv)"
# Under an output root, the lists are there beside the outputs.
status=0
HDFMDX_RECORDS=stac SLURM_JOB_ID=10 "$top/contrib/slurm/hdfmdx-array.sh" manifest out 2>/dev/null || status=$?
[ "$status" -eq 1 ] && [ -s out/hdfmdx-failed.10.0.tsv ] && [ ! -e hdfmdx-failed.10.0.tsv ] &&
    [ -s "out$work/odl.met" ] || fail "job 10 under out: status $status, $(ls . out)"
# An HDF-EOS5 granule, which hdfmdx does not read: its failure line says
# so, and it gets its JSON and records all the same.
if [ -x "$build/testkit/hdfmdx-eos5-fixture" ]; then
    printf 'OBJECT = RANGEBEGINNINGDATE\nVALUE = "2007-07-29"\nEND_OBJECT = RANGEBEGINNINGDATE\nEND\n' >swath.txt
    "$build/testkit/hdfmdx-eos5-fixture" swath.he5 swath.txt 0
    printf '%s\n' swath.he5 >manifest
    status=0
    HDFMDX_JSON=1 HDFMDX_RECORDS=summary SLURM_JOB_ID=11 "$top/contrib/slurm/hdfmdx-array.sh" manifest 2>/dev/null ||
        status=$?
    [ "$status" -eq 1 ] && [ ! -e swath.he5.met ] || fail "job 11: status $status, $(ls)"
    "$build/hdfmdx-json" -- swath.he5 | grep -q '"outcome":"metadata"' || fail "hdfmdx-json does not read swath.he5"
    [ "$(cat swath.he5.json)" = "$("$build/hdfmdx-json" -- swath.he5)" ] &&
        [ "$(cat swath.he5.summary.json)" = "$("$build/hdfmdx-json" --summary swath.he5)" ] ||
        fail "swath.he5's JSON and summary"
    [ "$(cut -f 1,2 hdfmdx-failed.11.0.tsv)" = "swath.he5	1" ] || fail "failure file: $(cat hdfmdx-failed.11.0.tsv)"
fi
status=0
HDFMDX_RECORDS=iso "$top/contrib/slurm/hdfmdx-array.sh" manifest 2>err || status=$?
[ "$status" -eq 2 ] || fail "HDFMDX_RECORDS=iso: status $status"
printf '%s\n' small.hdf big.hdf >manifest

status=0
HDFMDX_MEMORY=lots "$top/contrib/slurm/hdfmdx-array.sh" manifest 2>err || status=$?
[ "$status" -eq 2 ] && [ "$(cat err)" = "hdfmdx-array: HDFMDX_MEMORY is not a size: lots" ] ||
    fail "HDFMDX_MEMORY=lots: status $status, $(cat err)"
echo "job script: memory limit holds, HDFMDX_JSON=1 writes each granule's JSON and HDFMDX_RECORDS its records"
