#!/usr/bin/env bash
# Lays out one release target's folder from its build: the stripped tool,
# its manual page (Linux), LICENSE, THIRD-PARTY-NOTICES (the licences of
# every library linked into the tool) and a short README.
#
# usage: packaging/stage.sh TARGET VERSION TARGET_WORK_DIR STAGE_DIR
set -eu
target=$1 version=$2 work=$3 stage=$4
top=$(cd "$(dirname "$0")/.." && pwd)
build=$work/tool
folder=$stage/hdfmdx-$version-$target
rm -rf "$folder"
mkdir -p "$folder"
strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$build/CMakeCache.txt")

case $target in
windows-*)
    program=$folder/hdfmdx.exe run='hdfmdx.exe'
    notes='
On Windows the output file and the console are written in text mode: every
line end of the stored text is written as CRLF, and so are the console
lines. Paths may hold any Unicode character (the program runs in the UTF-8
code page). A run does not confine itself on Windows: like any program, it
may touch whatever its user may.
'
    cp "$build/hdfmdx.exe" "$program"
    ;;
*)
    program=$folder/bin/hdfmdx run='bin/hdfmdx'
    notes='
Before the HDF4 library first reads the input, a run confines itself with
Landlock and seccomp, where the kernel has them, to reading that one file.
'
    mkdir -p "$folder/bin" "$folder/share/man/man1"
    cp "$build/hdfmdx" "$program"
    install -m 644 "$build/hdfmdx.1" "$folder/share/man/man1/hdfmdx.1"
    ;;
esac
"$strip" "$program"
chmod 755 "$program"
install -m 644 "$top/LICENSE" "$folder/LICENSE"
awk -v version="$version" -v target="$target" -v run="$run" -v notes="$notes" '
    { gsub(/@VERSION@/, version); gsub(/@TARGET@/, target); gsub(/@RUN@/, run) }
    /^@NOTES@$/ { printf "%s", notes; next } { print }' "$top/packaging/README.release" >"$folder/README"

sources=$work/sources
{
    echo "Libraries linked into hdfmdx $version for $target, and their licences."
    section() {
        printf '\n\n%s\n%s\n\n' "$1" "$(printf '%s' "$1" | tr -c '\n' '=')"
        shift
        cat "$@"
    }
    section "HDF4 4.3.1 (The HDF Group)" "$sources/hdf4-4.3.1/COPYING"
    section "zlib 1.2.13 (Jean-loup Gailly and Mark Adler)" "$sources/zlib-1.2.13.dfsg/LICENSE"
    section "libjpeg-turbo 2.1.5 (the libjpeg-turbo Project, the Independent JPEG Group)" \
        "$sources/libjpeg-turbo-2.1.5/LICENSE.md" "$sources/libjpeg-turbo-2.1.5/README.ijg"
    case $target in
    windows-*)
        section "The MinGW-w64 runtime" /usr/share/doc/mingw-w64-common/copyright
        printf '\nlibssp and libgcc, from GCC, are under the GPL with the GCC Runtime\nLibrary Exception, which sets no condition on a program linked with them.\n'
        ;;
    *)
        printf '\n\nThe GNU C Library\n=================\n\n'
        printf 'hdfmdx is linked statically with the GNU C Library of Debian 12 (glibc\n2.36), which is under the GNU Lesser General Public License, version 2.1\nor later, below. Its source is Debian'"'"'s glibc source package; the\nobject files of hdfmdx, to link it again with another C library, come\nfrom building the project'"'"'s sources with packaging/release.sh. libgcc,\nfrom GCC, is under the GPL with the GCC Runtime Library Exception, which\nsets no condition on a program linked with it.\n\n'
        cat /usr/share/common-licenses/LGPL-2.1
        ;;
    esac
} >"$folder/THIRD-PARTY-NOTICES"
chmod 644 "$folder/THIRD-PARTY-NOTICES" "$folder/README"
