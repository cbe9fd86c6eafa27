#!/usr/bin/env bash
# The release artefacts in OUT_DIR, as a user gets them: SHA256SUMS holds,
# each archive holds exactly its files, each program is static and
# hardened; then each runs, on its own system or under an emulator, on the
# sample, the real granules (each NAME beside NAME.expected) and the
# end-to-end table of the native build in BUILD_DIR, and hdfmdx-json's
# lines and records of every granule (the HDF-EOS5 ones too) are the native
# build's. Linux programs run in
# an empty root (chroot into a folder holding only the program, the
# granules, and for aarch64 qemu-aarch64-static); the Windows one under
# wine, where every LF of the expected text is CRLF.
#
# usage: .ci/release-check.sh OUT_DIR BUILD_DIR GRANULE_FOLDER
set -eu
. packaging/programs.sh
. "$(dirname "$0")/checks.sh"
. "$(dirname "$0")/wine.sh"
out=$(cd "$1" && pwd) build=$(cd "$2" && pwd) granules=$(cd "$3" && pwd)
top=$(pwd)
version=$(sed -n 's/^project(hdfmdx VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt)
work=$(mktemp -d)
trap 'wine_end; rm -rf "$work"' EXIT
(cd "$out" && sha256sum -c --quiet SHA256SUMS)

# The text as the Windows build writes it: every LF a CRLF.
crlf() { perl -pe 's/\n/\r\n/g' "$@"; }

# The granules, the sample and their expected texts, as one folder, with
# the HDF-EOS5 granules of the granules' sibling hdf-eos5, where there is one.
mkdir "$work/g"
cp "$granules"/* "$work/g/"
for granule in "$granules"/../hdf-eos5/*.he5; do
    [ ! -e "$granule" ] || cp "$granule" "$work/g/"
done
cp "$build/sample/sample.hdf" "$work/g/"
cp "$build/sample/sample.expected" "$work/g/sample.hdf.expected"
rm -f "$work/g"/*.md

# unpack ARCHIVE EXPECTED_LISTING: the archive's sorted entries must be these.
unpack() {
    local listing
    case $1 in
    *.zip) listing=$(unzip -Z1 "$out/$1" | sort); (cd "$work" && unzip -q "$out/$1") ;;
    *) listing=$(tar -tzf "$out/$1" | sort); tar -xzf "$out/$1" -C "$work" ;;
    esac
    [ "$listing" = "$(printf '%s\n' "$@" | tail -n +2 | sort)" ] ||
        { echo "ci: $1 holds:"$'\n'"$listing" >&2; exit 1; }
}

# shipped_sample FOLDER: the sample granule there gives the build's sample text.
shipped_sample() {
    "$build/hdfmdx" "$1/sample.hdf" "$work/shipped.met" >/dev/null
    same "the sample granule of $1" "$build/sample/sample.expected" "$work/shipped.met"
}

# in_root TARGET PROGRAM [EMULATOR]: the real granules in an empty root.
in_root() {
    local root=$work/root-$1
    mkdir -p "$root/tmp"
    cp "$2" "$root/hdfmdx"
    cp -r "$work/g" "$root/g"
    local run='/hdfmdx'
    if [ -n "${3:-}" ]; then cp "$(command -v "$3")" "$root/"; run="/$3 /hdfmdx"; fi
    printf '#!/bin/sh\nexec chroot %s %s "${1#%s}" "${2#%s}"\n' "$root" "$run" "$root" "$root" >"$work/run-$1"
    chmod +x "$work/run-$1"
    echo "ci: $1 in an empty root: $(ls "$root" | tr '\n' ' ')"
    TMPDIR=$root/tmp tests/conformance.sh "$work/run-$1" "$root/g"
}

for arch in x86_64 aarch64; do
    name=hdfmdx-$version-linux-$arch
    # shellcheck disable=SC2046
    unpack "$name.tar.gz" "$name/" "$name/LICENSE" "$name/README" "$name/THIRD-PARTY-NOTICES" "$name/bin/" \
        $(program_paths "$name/bin/" '') "$name/share/" "$name/share/man/" "$name/share/man/man1/" \
        $(program_pages | sed "s|^|$name/share/man/man1/|") \
        "$name/share/hdfmdx/" "$name/share/hdfmdx/hdfmdx-array.sh" "$name/share/hdfmdx/sample.hdf" \
        "$name/share/hdfmdx/sample.expected"
    shipped_sample "$work/$name/share/hdfmdx"
    same "$name's sample.expected" "$build/sample/sample.expected" "$work/$name/share/hdfmdx/sample.expected"
    same "$name's job script" contrib/slurm/hdfmdx-array.sh "$work/$name/share/hdfmdx/hdfmdx-array.sh"
    for program in $(program_names); do
        .ci/hardening.sh "$work/$name/bin/$program" static
        grep -aq "$top" "$work/$name/bin/$program" && { echo "ci: $name/bin/$program names the build's folder" >&2; exit 1; }
    done
done
in_root linux-x86_64 "$work/hdfmdx-$version-linux-x86_64/bin/hdfmdx"
HDFMDX_TEST_BINARY=$work/hdfmdx-$version-linux-x86_64/bin/hdfmdx "$build/tests/cli_test" --gtest_brief=1
tests/json_conformance.sh "$work/hdfmdx-$version-linux-x86_64/bin/hdfmdx-json" "$work/g"
printf '#!/bin/sh\nexec qemu-aarch64-static %s "$@"\n' "$work/hdfmdx-$version-linux-aarch64/bin/hdfmdx-json" >"$work/json-aarch64"
chmod +x "$work/json-aarch64"
tests/json_conformance.sh "$work/json-aarch64" "$work/g"
.ci/records-same.sh "$work/hdfmdx-$version-linux-x86_64/bin/hdfmdx-json" "$build" "$work/g"
.ci/records-same.sh "$work/json-aarch64" "$build" "$work/g"
in_root linux-aarch64 "$work/hdfmdx-$version-linux-aarch64/bin/hdfmdx" qemu-aarch64-static
HDFMDX_TEST_BINARY=$work/hdfmdx-$version-linux-aarch64/bin/hdfmdx HDFMDX_TEST_WRAPPER=$(command -v qemu-aarch64-static) \
    "$build/tests/cli_test" --gtest_brief=1

name=hdfmdx-$version-windows-x86_64
# shellcheck disable=SC2046
unpack "$name.zip" "$name/" "$name/LICENSE" "$name/README" "$name/THIRD-PARTY-NOTICES" \
    $(program_paths "$name/" .exe) $(program_paths "$name/" .txt) "$name/sample.hdf" "$name/sample.expected"
for program in $(program_names); do .ci/hardening.sh "$work/$name/$program.exe" static; done
shipped_sample "$work/$name"
crlf "$build/sample/sample.expected" >"$work/sample.expected-crlf"
same "$name's sample.expected, in CRLF" "$work/sample.expected-crlf" "$work/$name/sample.expected"
grep -q '^ *hdfmdx inputHDFFile outputMetadataFile$' "$work/$name/hdfmdx.txt" ||
    { echo "ci: $name/hdfmdx.txt is not the manual page" >&2; exit 1; }
wine_prefix "$work/wine"
mkdir "$work/g-crlf"
for file in "$work/g"/*; do
    case $file in
    *.expected) crlf "$file" >"$work/g-crlf/${file##*/}" ;;
    *) ln -s "$file" "$work/g-crlf/" ;;
    esac
done
printf '#!/bin/sh\nexec wine %s "$@"\n' "$work/$name/hdfmdx.exe" >"$work/run-windows"
chmod +x "$work/run-windows"
tests/conformance.sh "$work/run-windows" "$work/g-crlf"
# The Windows build's JSON lines end in CRLF, its text-mode line end.
wine "$work/$name/hdfmdx-json.exe" "$work/g/sample.hdf" >"$work/sample.json"
"$build/hdfmdx-json" "$work/g/sample.hdf" | crlf >"$work/sample.json-crlf"
same "the Windows hdfmdx-json's line, in CRLF" "$work/sample.json-crlf" "$work/sample.json"
printf '#!/bin/sh\nexec wine %s "$@"\n' "$work/$name/hdfmdx-json.exe" >"$work/json-windows"
chmod +x "$work/json-windows"
.ci/records-same.sh "$work/json-windows" "$build" "$work/g" crlf
HDFMDX_TEST_BINARY=$work/$name/hdfmdx.exe HDFMDX_TEST_WRAPPER=$(command -v wine) HDFMDX_TEST_TEXT_MODE=crlf HDFMDX_TEST_INTERRUPTED=keeps \
    "$build/tests/cli_test" --gtest_brief=1

# Names outside any single-byte code page, with blanks, reach HDF4 and the
# output whole: the program runs in the UTF-8 code page.
dir="$work/δίσκος 日本"
mkdir "$dir"
cp "$work/g/sample.hdf" "$dir/grànule λ.hdf"
wine "$work/$name/hdfmdx.exe" "$dir/grànule λ.hdf" "$dir/öut λ.met" >"$work/stdout"
crlf "$work/g/sample.hdf.expected" >"$work/unicode.expected"
same "the Windows hdfmdx's text through Unicode names" "$work/unicode.expected" "$dir/öut λ.met"
printf '\nInput HDF-EOS file is %s.\nOutput metadata file is %s.\n...\nFinished.\n\n' "$dir/grànule λ.hdf" \
    "$dir/öut λ.met" | crlf >"$work/unicode.stdout"
same "the Windows hdfmdx's words with Unicode names" "$work/unicode.stdout" "$work/stdout"
status=0
wine "$work/$name/hdfmdx.exe" "$dir/grànule λ.hdf" "$dir/./grànule λ.hdf" >/dev/null 2>"$work/stderr" || status=$?
[ "$status" -eq 1 ] && [ "$(cat "$work/stderr")" = "Output file $dir/./grànule λ.hdf is the input file."$'\r' ] ||
    { echo "ci: the Windows build took a Unicode input for another file: $status $(cat "$work/stderr")" >&2; exit 1; }
same "the input the Windows hdfmdx refused to write over" "$work/g/sample.hdf" "$dir/grànule λ.hdf"
echo "ci: the Windows build reads and writes Unicode names"
