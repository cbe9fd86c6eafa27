#!/usr/bin/env bash
#SBATCH --job-name=hdfmdx
#SBATCH --requeue
# Extracts the metadata of every granule in a manifest with a Slurm job
# array. Each array task takes its share of the manifest's lines and runs as
# many hdfmdx at once as it has CPUs, each bounded by timeout.
#
#   sbatch --array=0-N [--cpus-per-task=C] contrib/slurm/hdfmdx-array.sh MANIFEST [OUTPUT_ROOT]
#
# MANIFEST: one granule path a line, absolute or relative to the folder the
# job was submitted from; blank lines are ignored; a path cannot hold a
# newline. NAME.hdf (or NAME.HDF) gives NAME.met, any other name NAME.met
# appended; beside the granule, or under OUTPUT_ROOT, which then mirrors the
# granule's absolute path. Each run writes to a temporary name beside its
# output, renamed to NAME.met only when hdfmdx ended with status 0, so a
# .met file is always complete; a granule whose .met is there already is
# skipped, so a resubmission finishes what a killed task left.
#
# Each failed granule is a line of hdfmdx-failed.JOBID.TASK.tsv in the
# submission folder: the path, a tab, the exit status (or "timeout"), a tab,
# the first line hdfmdx wrote to the standard error stream. A task with a
# failure ends with status 1.
#
# Environment: HDFMDX, the tool (default: hdfmdx on PATH); HDFMDX_TIMEOUT,
# the seconds one run may take (default 600).
set -eu

manifest=${1:?usage: sbatch --array=0-N contrib/slurm/hdfmdx-array.sh MANIFEST [OUTPUT_ROOT]}
output_root=${2:-}
cd "${SLURM_SUBMIT_DIR:-.}"
first=${SLURM_ARRAY_TASK_MIN:-0} last=${SLURM_ARRAY_TASK_MAX:-0}
task=${SLURM_ARRAY_TASK_ID:-0} tasks=${SLURM_ARRAY_TASK_COUNT:-1}
if [ $((last - first + 1)) -ne "$tasks" ]; then
    echo "hdfmdx-array: the array's indices must run without gaps (--array=0-N)" >&2
    exit 2
fi
[ -r "$manifest" ] || { echo "hdfmdx-array: cannot read $manifest" >&2; exit 2; }
HDFMDX=${HDFMDX:-hdfmdx} HDFMDX_TIMEOUT=${HDFMDX_TIMEOUT:-600}
HDFMDX_OUTPUT_ROOT=${output_root:+$(realpath -ms -- "$output_root")}
HDFMDX_FAILED=$PWD/hdfmdx-failed.${SLURM_ARRAY_JOB_ID:-${SLURM_JOB_ID:-0}}.$task.tsv
export HDFMDX HDFMDX_TIMEOUT HDFMDX_OUTPUT_ROOT HDFMDX_FAILED
rm -f "$HDFMDX_FAILED"

# One granule: its output, or a line in the failure file.
extract() {
    local granule=$1 output dir errors temporary status message
    case $granule in
    *.hdf | *.HDF) output=${granule%.*}.met ;;
    *) output=$granule.met ;;
    esac
    [ -z "$HDFMDX_OUTPUT_ROOT" ] || output=$HDFMDX_OUTPUT_ROOT$(realpath -ms -- "$output")
    [ -e "$output" ] && return 0
    dir=$(dirname -- "$output")
    errors=$(mktemp)
    trap 'rm -f "$errors" "${temporary:-}"; exit 143' TERM INT
    if mkdir -p -- "$dir" 2>"$errors" && temporary=$(mktemp -- "$dir/.${output##*/}.XXXXXX" 2>"$errors"); then
        status=0
        timeout -k 10 "$HDFMDX_TIMEOUT" "$HDFMDX" "$granule" "$temporary" >/dev/null 2>"$errors" || status=$?
        if [ "$status" -eq 0 ] && mv -f -- "$temporary" "$output" 2>"$errors"; then
            rm -f "$errors"
            return 0
        fi
        rm -f -- "$temporary"
    else
        status=$?
    fi
    [ "$status" -eq 124 ] && status=timeout
    message=$(head -n 1 "$errors" | tr '\t' ' ')
    rm -f "$errors"
    printf '%s\t%s\t%s\n' "$granule" "$status" "$message" >>"$HDFMDX_FAILED"
}
export -f extract

# This task's share: every TASKS-th of the manifest's non-blank lines.
awk -v tasks="$tasks" -v share=$((task - first)) '/[^[:space:]]/ && n++ % tasks == share' "$manifest" |
    tr '\n' '\0' |
    xargs -0 -r -n 1 -P "${SLURM_CPUS_PER_TASK:-1}" bash -c 'extract "$1"' extract

if [ -s "$HDFMDX_FAILED" ]; then
    echo "hdfmdx-array: $(wc -l <"$HDFMDX_FAILED") granule(s) failed; see $HDFMDX_FAILED" >&2
    exit 1
fi
rm -f "$HDFMDX_FAILED"
