#!/bin/sh
# The fuzz triage's verdicts, on stand-ins for the fuzz target and the
# minimal reader that behave as each input says: a finding is the tool's
# only when a frame of the tool's own code is in the report's first stack
# before any of the library's (HDF4's libraries, HDF5's functions; the
# HDF-EOS5 file driver's read, which does what HDF5 asks, is neither),
# or the reader reads the input cleanly, within half the target's limits,
# where the target fails; a re-run's report comes without the leak check
# that could outlast it, but a leak finding keeps it; a triage past its time lists what it could not
# judge and passes; nothing a stand-in started outlives the triage.
#
# usage: tests/fuzz_triage_test.sh
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export FUZZ_TIMEOUT=2 FUZZ_RSS_MB=64
# The stand-ins' sleeps carry this run's own mark, so that another run of
# this test on the machine is not counted as left behind by this one.
mark=$$

# One stand-in for both programs; an input's lines say what each does.
cat >"$work/stand-in" <<STANDIN
#!/bin/sh
for input; do :; done
mode=\$(sed -n "s/^\${0##*/}=//p" "\$input")
case \$mode in
clean) exit 0 ;;
fails) echo '==1==ERROR: libFuzzer: out-of-memory (used: 70Mb; exceeds: 64Mb)'; exit 86 ;;
hdf4-frame) printf '    #0 0x1 in memcpy (/lib/libc.so.6+0x1)\n    #1 0x2 in VPgetinfo (/lib/libdf.so.0+0x2)\n'; exit 86 ;;
hdf5-driver) printf '    #0 0x1 in __asan_memcpy (/b/fuzz_eos5+0x1)\n    #1 0x2 in (anonymous namespace)::Memory::read(long, unsigned char*, unsigned long) %s/fuzz/fuzz_eos5.cpp:22:9\n    #2 0x3 in (anonymous namespace)::served::read(H5FD_t*, H5FD_mem_t, long, unsigned long, unsigned long, void*) %s/src/eos5/eos5_hdf5.cpp:126:9\n    #3 0x4 in H5FD_read (/b/fuzz_eos5+0x4)\n' "$top" "$top"; exit 86 ;;
hdf5-frame) printf '    #0 0x1 in memcpy (/lib/libc.so.6+0x1)\n    #1 0x2 in H5F__super_read (/b/fuzz_eos5+0x2)\n    #2 0x3 in read_eos5_metadata(char const*, unsigned long, ByteReader*) %s/src/eos5/eos5_hdf5.cpp:240:5\n' "$top"; exit 86 ;;
tool-frame) printf '    #0 0x1 in copy_metadata_chunk %s/src/metadata_group.cpp:70:5\n' "$top"; exit 86 ;;
second-stack) printf '    #0 0x1 in free (/lib/libc.so.6+0x1)\n\nfreed here:\n    #0 0x2 in Vfinish (/lib/libdf.so.0+0x2)\n'; exit 86 ;;
hang) sleep 3601.$mark & exec sleep 3600.$mark ;;
oom-profile)
    # libFuzzer's report of the heap's largest users; with the leak check on,
    # the exit's scan of a large heap outlasts the re-run.
    echo '==1== ERROR: libFuzzer: out-of-memory (used: 3003Mb; exceeds: 64Mb)'
    case \${ASAN_OPTIONS:-} in *detect_leaks=0*) ;; *) exec sleep 3600.$mark ;; esac
    printf '    #0 0x1 in __interceptor_realloc (/b/fuzz_extract+0x1)\n    #1 0x2 in DAset_elem (/lib/libdf.so.0+0x2)\n'
    exit 71 ;;
leak)
    case \${ASAN_OPTIONS:-} in *detect_leaks=0*) exit 0 ;; esac
    printf '==1==ERROR: LeakSanitizer: detected memory leaks\n    #0 0x1 in malloc (/b/fuzz_extract+0x1)\n    #1 0x2 in Vinitialize (/lib/libdf.so.0+0x2)\n'
    exit 86 ;;
slow) sleep 1.5 ;;
esac
STANDIN
chmod +x "$work/stand-in"
ln -s stand-in "$work/target"
ln -s stand-in "$work/reader"

failures=0
check() {
    if [ "$1" != "$2" ]; then
        echo "FAIL $3: got \"$1\", expected \"$2\"" >&2
        failures=$((failures + 1))
    fi
}
finding() {
    printf 'target=%s\nreader=%s\n' "$2" "$3" >"$work/$1"
    echo "$work/$1"
}

# name, target, reader, the verdict's words up to the first colon or blank
# after the name. The cases wait on the stand-ins' time limits, not on work,
# so they are judged all at once.
while read -r name target reader verdict; do
    echo "$name $verdict" >>"$work/verdicts"
    case $name in hdf5-*) library=hdf5 ;; *) library=hdf4 ;; esac
    FUZZ_LIBRARY=$library "$top/fuzz/judge.sh" "$work/target" "$work/reader" "$(finding "$name" "$target" "$reader")" 2>/dev/null |
        sed -E 's/^(TOOL [^:]*):.*/\1/; s/^((hdf4|hdf5) [^ ]*) \(.*/\1 (no frame)/' >"$work/$name.verdict" &
done <<CASES
hdf4-frame hdf4-frame clean hdf4 hdf4-frame VPgetinfo
tool-frame tool-frame fails TOOL tool-frame
first-stack-only second-stack clean TOOL first-stack-only
oom-reader-clean fails clean TOOL oom-reader-clean
oom-reader-fails fails fails hdf4 oom-reader-fails (no frame)
hang-reader-hangs hang hang hdf4 hang-reader-hangs (no frame)
hang-reader-clean hang clean TOOL hang-reader-clean
hang-reader-slow hang slow hdf4 hang-reader-slow (no frame)
clean-reader-clean clean clean clean clean-reader-clean
clean-reader-fails clean fails hdf4 clean-reader-fails (no frame)
oom-profile oom-profile clean hdf4 oom-profile DAset_elem
leak-in-hdf4 leak clean hdf4 leak-in-hdf4 Vinitialize
hdf5-frame hdf5-frame clean hdf5 hdf5-frame H5F__super_read
hdf5-driver hdf5-driver clean hdf5 hdf5-driver H5FD_read
hdf5-oom-reader-fails fails fails hdf5 hdf5-oom-reader-fails (no frame)
CASES

# A triage of 3 s: the quick finding is judged, the hanging one is not.
# Then one with a finding of the tool's. Both beside the cases above.
(
    status=0
    "$top/fuzz/triage.sh" "$work/target" "$work/reader" 2 3 "$(finding quick hdf4-frame clean)" \
        "$(finding slow hang hang)" >"$work/triage-late" || status=$?
    echo "$status $(grep -c '^hdf4 quick VPgetinfo$' "$work/triage-late") $(grep -c '^unjudged slow ' "$work/triage-late")"
) >"$work/late.verdict" &
(
    status=0
    "$top/fuzz/triage.sh" "$work/target" "$work/reader" 2 20 "$(finding quick2 hdf4-frame clean)" \
        "$(finding mine tool-frame clean)" >"$work/triage-mine" || status=$?
    echo "$status $(grep -c '^    .*in copy_metadata_chunk' "$work/triage-mine")"
) >"$work/mine.verdict" &
wait
while read -r name verdict; do
    check "$(cat "$work/$name.verdict")" "$verdict" "$name"
done <"$work/verdicts"
check "$(cat "$work/late.verdict")" "0 1 1" "triage past its time"
check "$(cat "$work/mine.verdict")" "1 1" "triage with a finding of the tool's"

sleep 0.5
check "$(pgrep -f "sleep 360[01]\\.$mark\$" | wc -l)" 0 "processes left behind"
[ "$failures" -eq 0 ] && echo "fuzz triage: all cases pass"
