#!/usr/bin/env bash
# Checks that each program carries the hardening the build asks for, as far
# as its file shows it. ELF: position-independent, read-only relocations
# bound at start-up, a stack that cannot be executed, the stack protector's
# and the fortified calls' runtime linked in, and on x86_64 the
# control-flow protection's landing pads. PE: ASLR with high entropy, DEP,
# the same runtime. "static" after a file: it must load no shared library
# at all (no program interpreter, no DLL but Windows' own), and it has no
# landing pads, which the release leaves out (packaging/release.sh says why).
#
# usage: .ci/hardening.sh FILE [static] [FILE [static]]...
set -eu
fail() { echo "ci: $file: $*" >&2; exit 1; }
while [ $# -gt 0 ]; do
    file=$1 static=
    shift
    if [ "${1:-}" = static ]; then static=1; shift; fi
    # The messages of __stack_chk_fail and of the fortified calls' failure.
    grep -aq 'stack smashing detected' "$file" || grep -q __stack_chk_fail <(nm -D "$file" 2>/dev/null) ||
        fail "no stack protector"
    grep -aq 'buffer overflow detected' "$file" || grep -qE '__[a-z_]+_chk(@|$)' <(nm -D "$file" 2>/dev/null) ||
        fail "no fortified calls"
    case $(head -c 4 "$file" | od -An -c | tr -d ' ') in
    177ELF)
        headers=$(readelf -hlW "$file") dynamic=$(readelf -dW "$file")
        grep -q 'Type: *DYN' <<<"$headers" || fail "not position-independent"
        grep -q 'GNU_RELRO' <<<"$headers" || fail "no RELRO"
        grep -q 'BIND_NOW\|Flags:.*NOW' <<<"$dynamic" || fail "relocations not bound at start-up"
        grep -E 'GNU_STACK' <<<"$headers" | grep -q ' RW ' || fail "executable stack"
        if [ -z "$static" ] && grep -q 'Machine: *Advanced Micro Devices X86-64' <<<"$headers"; then
            objdump -d "$file" | grep -q endbr64 || fail "no control-flow protection"
        fi
        if [ -n "$static" ]; then
            grep -q 'INTERP' <<<"$headers" && fail "has a program interpreter"
            grep -q 'NEEDED' <<<"$dynamic" && fail "needs shared libraries"
        fi
        ;;
    MZ*)
        pe=$(x86_64-w64-mingw32-objdump -p "$file")
        characteristics=$(sed -n 's/^DllCharacteristics[[:space:]]*//p' <<<"$pe")
        [ $((0x$characteristics & 0x160)) -eq $((0x160)) ] || fail "DllCharacteristics $characteristics lack ASLR or DEP"
        if [ -n "$static" ]; then
            others=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$pe" | grep -viE '^(kernel32|msvcrt|ws2_32|advapi32|shlwapi)\.dll$' || true)
            [ -z "$others" ] || fail "imports DLLs that are not Windows' own: $others"
        fi
        ;;
    *) fail "neither ELF nor PE" ;;
    esac
    echo "ci: $file: hardened${static:+, static}"
done
