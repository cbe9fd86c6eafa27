#!/bin/sh
# The job array script on a granule whose run ends with status 0 but names
# chunks it could not read (a tool stand-in that does so for one granule):
# its .met is kept and each message is a line of the job's partial file;
# the next job leaves it alone; a job with HDFMDX_RETRY_PARTIAL=1 runs it
# again, and only it; its JSON is kept and listed alike.
#
# usage: tests/job_partial_test.sh
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL $*" >&2; exit 1; }

cat >tool <<'EOF2'
#!/bin/sh
echo "$1" >>runs
printf 'metadata of %s' "$1" >"$2"
if [ "$1" = partial.hdf ]; then
    echo 'Unable to read attribute CoreMetadata.1.' >&2
    echo 'Unable to allocate 1073741824 bytes for ArchiveMetadata.0.' >&2
fi
EOF2
chmod +x tool
printf '%s\n' whole.hdf partial.hdf >manifest
export HDFMDX="$work/tool" SLURM_CPUS_PER_TASK=2
tab=$(printf '\t')

SLURM_JOB_ID=1 "$top/contrib/slurm/hdfmdx-array.sh" manifest 2>err || fail "job 1: status $?"
[ "$(cat partial.met)" = "metadata of partial.hdf" ] || fail "partial.met: $(cat partial.met)"
[ "$(cat whole.met)" = "metadata of whole.hdf" ] || fail "whole.met: $(cat whole.met)"
printf 'partial.hdf%sUnable to read attribute CoreMetadata.1.\npartial.hdf%sUnable to allocate 1073741824 bytes for ArchiveMetadata.0.\n' \
    "$tab" "$tab" | cmp -s - hdfmdx-partial.1.0.tsv || fail "partial file: $(cat hdfmdx-partial.1.0.tsv)"
grep -q '1 granule(s) with a chunk not read, kept; see .*/hdfmdx-partial.1.0.tsv' err || fail "job 1 said: $(cat err)"
[ ! -e hdfmdx-failed.1.0.tsv ] || fail "a failure file for job 1"

rm runs
SLURM_JOB_ID=2 "$top/contrib/slurm/hdfmdx-array.sh" manifest || fail "job 2: status $?"
[ ! -e runs ] || fail "job 2 ran $(cat runs)"
[ ! -e hdfmdx-partial.2.0.tsv ] || fail "a partial file for job 2"

SLURM_JOB_ID=3 HDFMDX_RETRY_PARTIAL=1 "$top/contrib/slurm/hdfmdx-array.sh" manifest 2>/dev/null || fail "job 3: status $?"
[ "$(cat runs)" = partial.hdf ] || fail "job 3 ran $(cat runs)"
[ "$(cut -f 1 hdfmdx-partial.3.0.tsv | uniq)" = partial.hdf ] || fail "job 3's partial file: $(cat hdfmdx-partial.3.0.tsv)"
# With HDFMDX_JSON=1 a JSON line is read by its outcome (docs/json.md): a
# partial one is kept and its granule listed as partial (once, where its
# .met run listed it already), a failed one is a failure.
cat >json-tool <<'EOF2'
#!/bin/sh
[ "$1" = -- ] && shift
case $1 in
partial.hdf)
    echo '{"file":"partial.hdf","outcome":"partial","documents":[],"unread":["CoreMetadata.1"]}'
    echo 'Unable to read attribute CoreMetadata.1.' >&2
    exit 1 ;;
bad.hdf)
    echo '{"file":"bad.hdf","outcome":"failed","error":{"kind":"text","message":"found x, expected y","line":1,"column":1}}'
    echo 'bad.hdf:1:1: found x, expected y' >&2
    exit 1 ;;
*) echo "{\"file\":\"$1\",\"outcome\":\"none\",\"documents\":[]}" ;;
esac
EOF2
chmod +x json-tool
rm -f -- *.met hdfmdx-partial.* runs
printf '%s\n' whole.hdf partial.hdf bad.hdf >manifest
export HDFMDX_JSON=1 HDFMDX_JSON_TOOL="$work/json-tool"
status=0
SLURM_JOB_ID=4 "$top/contrib/slurm/hdfmdx-array.sh" manifest 2>/dev/null || status=$?
[ "$status" -eq 1 ] || fail "job 4: status $status"
[ -s whole.json ] && [ -s partial.json ] && [ ! -e bad.json ] && [ -s bad.met ] || fail "job 4's files: $(ls)"
printf 'bad.hdf%sjson:1%sbad.hdf:1:1: found x, expected y\n' "$tab" "$tab" | cmp -s - hdfmdx-failed.4.0.tsv ||
    fail "job 4's failure file: $(cat hdfmdx-failed.4.0.tsv)"
[ "$(grep -c . hdfmdx-partial.4.0.tsv)" -eq 2 ] || fail "job 4's partial file: $(cat hdfmdx-partial.4.0.tsv)"
rm partial.json
SLURM_JOB_ID=5 "$top/contrib/slurm/hdfmdx-array.sh" manifest 2>/dev/null || true
printf 'partial.hdf%sUnable to read attribute CoreMetadata.1.\n' "$tab" | cmp -s - hdfmdx-partial.5.0.tsv ||
    fail "job 5's partial file: $(cat hdfmdx-partial.5.0.tsv)"
[ -s partial.json ] || fail "job 5 made no partial.json"
echo "job script: partial granules listed, kept and retried on request, for the .met and the JSON alike"
