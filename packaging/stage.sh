#!/usr/bin/env bash
# Lays out one release target's folder from its build of the tool: for
# Linux and Windows the stripped program (with its manual page on Linux), for
# node the npm package's folder, for web the static site; each with LICENSE,
# THIRD-PARTY-NOTICES and a README.
#
# usage: packaging/stage.sh TARGET VERSION BUILD_DIR SOURCES FOLDER
set -eu
target=$1 version=$2 build=$3 sources=$4 folder=$5
top=$(cd "$(dirname "$0")/.." && pwd)
maintainer=$(sed -n 's/^HDFMDX_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")
rm -rf "$folder"
mkdir -p "$folder"
fill() { sed -e "s|@VERSION@|$version|g" -e "s|@TARGET@|$target|g" -e "s|@MAINTAINER@|$maintainer|g" "$@"; }

# readme RUN NOTES: the archives' README, for a program run as RUN.
readme() {
    awk -v run="$1" -v notes="$2" '{ gsub(/@RUN@/, run) } /^@NOTES@$/ { printf "%s", notes; next } { print }' \
        "$top/packaging/README.release" | fill >"$folder/README"
}

case $target in
linux-* | windows-*)
    strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$build/CMakeCache.txt")
    case $target in
    windows-*)
        program=$folder/hdfmdx.exe
        cp "$build/hdfmdx.exe" "$program"
        readme hdfmdx.exe '
It needs only the DLLs that come with Windows.

On Windows the output file and the console are written in text mode: every
line end of the stored text is written as CRLF, and so are the console
lines. Paths may hold any Unicode character (the program runs in the UTF-8
code page). A run does not confine itself on Windows: like any program, it
may touch whatever its user may.

The project'"'"'s README and manual page cover usage, output, exit status
and every message.

'
        ;;
    *)
        program=$folder/bin/hdfmdx
        mkdir -p "$folder/bin" "$folder/share/man/man1"
        cp "$build/hdfmdx" "$program"
        install -m 644 "$build/hdfmdx.1" "$folder/share/man/man1/hdfmdx.1"
        readme bin/hdfmdx '
The C library is linked in too, so it runs on any Linux of its
architecture, without a program interpreter or a shared library.

Before the HDF4 library first reads the input, a run confines itself with
Landlock and seccomp, where the kernel has them, to reading that one file.

The manual page, share/man/man1/hdfmdx.1 (`man -l` reads it), covers
usage, output, exit status and every message.

'
        ;;
    esac
    "$strip" "$program"
    chmod 755 "$program"
    ;;
node)
    mkdir -p "$folder/bin" "$folder/lib" "$folder/man"
    install -m 755 "$top/packaging/npm/hdfmdx.js" "$folder/bin/hdfmdx.js"
    install -m 644 "$build/hdfmdx.js" "$build/hdfmdx.wasm" "$folder/lib/"
    install -m 644 "$build/hdfmdx.1" "$folder/man/hdfmdx.1"
    fill "$top/packaging/npm/package.json.in" >"$folder/package.json"
    node=$(sed -n 's/.*"node": ">=\([0-9]*\)".*/\1/p' "$folder/package.json")
    fill "$top/packaging/npm/README.md" | sed "s|@NODE@|$node|g" >"$folder/README.md"
    ;;
web)
    install -m 644 "$top/web/app.js" "$top/web/worker.js" "$top/web/style.css" "$build/hdfmdx.js" "$build/hdfmdx.wasm" \
        "$folder/"
    fill "$top/web/index.html" >"$folder/index.html"
    ;;
esac
install -m 644 "$top/LICENSE" "$folder/LICENSE"
"$top/packaging/notices.sh" "$target" "$version" "$sources" >"$folder/THIRD-PARTY-NOTICES"
find "$folder" -type f ! -perm -u+x -exec chmod 644 {} + -o -type d -exec chmod 755 {} +
