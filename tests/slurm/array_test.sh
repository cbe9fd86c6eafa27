#!/usr/bin/env bash
# The job array script on a real single-node Slurm. Over 2,000 granules from
# the fixture writer (some named .HDF or otherwise, one with blanks in its
# path), a few damaged ones, one on which HDF4 hangs, and a missing path,
# in 8 tasks of 2 CPUs, once beside the granules and once under an output
# root: every output equals its expected text byte for byte, the failure
# files list exactly the bad granules, no temporary file is left, and
# sbatch --wait reports the failure. Then a job cancelled midway leaves only
# complete outputs, and its resubmission runs exactly the granules left.
#
# usage: tests/slurm/array_test.sh BUILD_DIR
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap '"$top/tests/slurm/cluster.sh" stop "$work/cluster"; rm -rf "$work"' EXIT
"$top/tests/slurm/cluster.sh" start "$work/cluster"
export SLURM_CONF=$work/cluster/slurm.conf
array=$top/contrib/slurm/hdfmdx-array.sh
count=${HDFMDX_SLURM_GRANULES:-2000}
cd "$work"

# The granules, each with its own text, and the manifest: mostly relative
# paths, some absolute, with blank lines between.
mkdir -p expected "archive/with blanks"
: >manifest
i=0
while [ "$i" -lt "$count" ]; do
    dir=archive/$((i % 7))/$((i % 13))
    case $((i % 10)) in
    0) name=G$i.HDF ;;
    1) name=G$i.h4 ;;
    *) name=G$i.hdf ;;
    esac
    [ "$i" -eq 5 ] && dir="archive/with blanks" name="G $i -x.hdf"
    mkdir -p "$dir"
    text="GROUP = INVENTORYMETADATA
  OBJECT = LOCALGRANULEID
    VALUE = \"$name\"
  END_OBJECT = LOCALGRANULEID
END_GROUP = INVENTORYMETADATA
"
    "$build/testkit/hdfmdx-fixture" "$dir/$name" "CoreMetadata.0=$text" "ArchiveMetadata.0=NUMBER = $i
" --data-sets=$((i % 3))
    printf '%sNUMBER = %s\n' "$text" "$i" >"expected/$i"
    if [ $((i % 100)) -eq 3 ]; then echo "$work/$dir/$name"; else echo "$dir/$name"; fi >>manifest
    [ $((i % 500)) -eq 0 ] && echo >>manifest
    echo "$dir/$name	$i" >>granules
    i=$((i + 1))
done
for n in 1 2 3; do
    head -c $((n * 150)) archive/0/0/G0.HDF >"archive/damaged $n.hdf"
    echo "archive/damaged $n.hdf" >>manifest
done
echo "not HDF" >archive/notes.hdf
cp "$top/fuzz/regressions/hdf4-sdstart-vgetnext-hang" archive/hangs.hdf
printf '%s\n' archive/notes.hdf archive/hangs.hdf archive/missing.hdf >>manifest
printf 'archive/damaged %s.hdf\t1\n' 1 2 3 | sort >bad.expected
printf '%s\n' 'archive/notes.hdf	1' 'archive/hangs.hdf	timeout' 'archive/missing.hdf	1' >>bad.expected
sort -o bad.expected bad.expected
export HDFMDX=$build/hdfmdx HDFMDX_TIMEOUT=5

output_of() { # ROOT GRANULE
    local output
    case $2 in *.hdf) output=${2%.hdf}.met ;; *) output=$2.met ;; esac
    if [ -n "$1" ]; then echo "$1$work/$output"; else echo "$output"; fi
}

# Every good granule's output is there and exact; no bad one has one;
# no temporary file is left.
check_outputs() { # ROOT
    local compared=0 granule n
    while IFS=$'\t' read -r granule n; do
        cmp -s "$(output_of "$1" "$granule")" "expected/$n" || { echo "FAIL: $granule" >&2; return 1; }
        compared=$((compared + 1))
    done <granules
    while IFS=$'\t' read -r granule _; do
        [ ! -e "$(output_of "$1" "$granule")" ] || { echo "FAIL: output for bad $granule" >&2; return 1; }
    done <bad.expected
    if find "${1:-archive}" -name '.*.met.*' | grep .; then
        echo "FAIL: temporary files left" >&2
        return 1
    fi
    echo "array_test: $compared outputs equal their expected text"
}

# The failure files of job $1 list exactly the bad granules, with their
# status: in the submission folder, or under the output root $2.
check_failures() { # JOB ROOT
    cat "${2:-.}"/hdfmdx-failed."$1".*.tsv | cut -f 1,2 | sort >"bad.found.$1"
    diff bad.expected "bad.found.$1"
    grep -q "	Unable to open HDF file archive/missing.hdf $" "${2:-.}"/hdfmdx-failed."$1".*.tsv
    echo "array_test: job $1 listed $(wc -l <"bad.found.$1") failures, the bad granules exactly"
}

submit() { # sbatch arguments...
    sbatch --parsable --array=0-7 --cpus-per-task=2 -o "$work/slurm-%A_%a.out" "$@"
}

# A job over the manifest, waited for, and what it left.
whole_job() { # ROOT
    local status=0 job
    job=$(HDFMDX=$build/hdfmdx submit --wait "$array" manifest ${1:+"$1"}) || status=$?
    [ "$status" -ne 0 ] || { echo "FAIL: sbatch --wait reported success" >&2; exit 1; }
    echo "array_test: job $job (output root: ${1:-beside the granules}) ended with status $status"
    check_outputs "$1"
    check_failures "$job" "$1"
}

# A job cancelled midway, then submitted again. Each run is slowed down and
# logged by a wrapper, so that the cancel comes midway and the second job's
# runs can be counted.
cat >slow-hdfmdx <<'EOF'
#!/bin/sh
printf '%s\n' "$1" >>"$HDFMDX_RUN_LOG"
sleep "$HDFMDX_DELAY"
exec "$HDFMDX_REAL" "$@"
EOF
chmod +x slow-hdfmdx
export HDFMDX=$work/slow-hdfmdx HDFMDX_REAL=$build/hdfmdx
root=$work/again
job=$(HDFMDX_RUN_LOG=$work/first.log HDFMDX_DELAY=0.05 submit "$array" manifest "$root")
for _ in $(seq 600); do
    [ "$(find "$root" -name '*.met' 2>/dev/null | wc -l)" -ge $((count / 10)) ] && break
    sleep 0.2
done
scancel "$job"
# Over when Slurm lists none of its tasks and none of their processes is left
# (the batch scripts run from the node's spool folder).
while [ -n "$(squeue -h -j "$job" 2>/dev/null)" ] || pgrep -f "$work/cluster/spool/" >/dev/null; do sleep 0.2; done
done_before=$(find "$root" -name '*.met' | wc -l)
if find "$root" -name '.*.met.*' | grep .; then echo "FAIL: temporary files left by the cancel" >&2; exit 1; fi
find "$root" -name '*.met' | sort >done.before
while IFS=$'\t' read -r granule n; do
    output=$(output_of "$root" "$granule")
    [ ! -e "$output" ] || cmp -s "$output" "expected/$n" || { echo "FAIL: incomplete $output" >&2; exit 1; }
done <granules
echo "array_test: job $job cancelled with $done_before of $count outputs written, all complete"

# sbatch --wait looks at its job less and less often, so most of a job's
# time is that wait: the resubmission and the two whole jobs, one beside
# the granules and one under an output root, run at once, each to outputs
# of its own. Each says its success in a file, read after a wait for
# all: bash forgets a finished child's status once its process id is used
# again, which thousands of processes later (the id space is 32,768 here)
# it may well be.
{ whole_job "" && touch beside.passed; } >beside.log 2>&1 &
{ whole_job "$work/out" && touch under.passed; } >under.log 2>&1 &
status=0
HDFMDX_RUN_LOG=$work/second.log HDFMDX_DELAY=0 submit --wait "$array" manifest "$root" >/dev/null || status=$?
[ "$status" -ne 0 ] || { echo "FAIL: sbatch --wait reported success" >&2; exit 1; }
check_outputs "$root"
while read -r granule; do output_of "$root" "$granule"; done <second.log | sort >ran.again
if comm -12 done.before ran.again | grep .; then echo "FAIL: done granules ran again" >&2; exit 1; fi
expected_runs=$((count + $(wc -l <bad.expected) - done_before))
[ "$(sort -u second.log | wc -l)" -eq "$expected_runs" ] && [ "$(wc -l <second.log)" -eq "$expected_runs" ] ||
    { echo "FAIL: the resubmission ran $(wc -l <second.log) granules, not $expected_runs" >&2; exit 1; }
echo "array_test: the resubmission ran the $expected_runs granules left, each once, and skipped the $done_before done"
wait
for log in beside under; do
    cat "$log.log"
    [ -e "$log.passed" ] || exit 1
done
