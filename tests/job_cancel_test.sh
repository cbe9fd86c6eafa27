#!/bin/sh
# The job array script cancelled while timeout leaves its command running,
# as coreutils' timeout can when the signal comes just after it started the
# command: run without Slurm as one task of two workers, whose shells and
# timeouts get TERM as Slurm sends it, no temporary output is left once the
# tools would have written theirs, no tool is left running, and the task
# ends 143.
#
# usage: tests/job_cancel_test.sh
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL $*" >&2; exit 1; }

# The timeout stand-in leads a process group of its own, as timeout does,
# and on TERM ends at once without its command. The tool stand-in writes
# its output a second after it starts.
mkdir bin
cat >bin/timeout <<'EOF'
#!/bin/sh
[ -n "${TIMEOUT_LEADS:-}" ] || TIMEOUT_LEADS=1 exec setsid "$0" "$@"
shift 3
trap 'exit 143' TERM
"$@" &
wait
EOF
cat >tool <<'EOF'
#!/bin/sh
sleep 1
printf partial >"$2"
EOF
chmod +x bin/timeout tool
printf '%s\n' a.hdf b.hdf >manifest

PATH=$work/bin:$PATH HDFMDX=$work/tool SLURM_CPUS_PER_TASK=2 "$top/contrib/slurm/hdfmdx-array.sh" manifest &
task=$!
for _ in $(seq 100); do
    [ "$(pgrep -f "^/bin/sh $work/tool" | wc -l)" -eq 2 ] && break
    sleep 0.1
done
[ "$(pgrep -f "^/bin/sh $work/tool" | wc -l)" -eq 2 ] || fail "the two runs did not start"
kill -TERM "$task" $(pgrep -P "$task") $(pgrep -f "^/bin/sh $work/bin/timeout") 2>/dev/null || true
status=0
wait "$task" || status=$?
sleep 1.5
[ "$status" -eq 143 ] || fail "status $status"
left=$(find . -maxdepth 1 -name '.*.met.*')
[ -z "$left" ] || fail "temporary files left: $left"
[ -z "$(pgrep -f "^/bin/sh $work/tool")" ] || fail "tools left running"
echo "job script: a cancel leaves no temporary file, even where timeout leaves its command"
