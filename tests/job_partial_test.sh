#!/bin/sh
# The job array script on a granule whose run ends with status 0 but names
# chunks it could not read (a tool stand-in that does so for one granule):
# its .met is kept and each message is a line of the job's partial file;
# the next job leaves it alone; a job with HDFMDX_RETRY_PARTIAL=1 runs it
# again, and only it.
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
echo "job script: partial granules listed, kept and retried on request"
