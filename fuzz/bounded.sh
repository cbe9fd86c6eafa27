#!/bin/sh
# Runs a command for at most SECONDS in a session of its own, then ends every
# process still in that session (a fuzzer's jobs, a symbolizer a sanitizer
# started), so that nothing the command started outlives the call; ended
# itself by a signal, it ends the session first. Exits with the command's
# status: 124 or 137 when it ran out of time.
#
# usage: fuzz/bounded.sh SECONDS COMMAND [ARGUMENT...]
set -eu
seconds=$1
shift
# A background child of a shell without job control leads no group, so
# setsid makes it a session leader without forking: $! names the session.
setsid timeout -k 5 "$seconds" "$@" &
session=$!
end_session() {
    if kill -s TERM -- "-$session" 2>/dev/null; then
        sleep 1
        kill -s KILL -- "-$session" 2>/dev/null || true
        # A sanitized process takes a moment to die: wait until it has.
        tries=0
        while kill -s 0 -- "-$session" 2>/dev/null && [ "$tries" -lt 100 ]; do
            sleep 0.1
            tries=$((tries + 1))
        done
    fi
}
trap 'end_session; exit 143' TERM INT HUP
status=0
wait "$session" || status=$?
end_session
exit "$status"
