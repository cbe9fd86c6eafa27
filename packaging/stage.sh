#!/usr/bin/env bash
# Lays out one release target's folder from its build of the tools: for
# Linux the stripped programs with their manual pages and the job array
# script, for Windows the programs with their manual pages as text, for
# node the npm package's folder, for web the static site; each with the
# sample granule and the text hdfmdx writes for it (from SAMPLE_DIR, where
# the build wrote sample.hdf and sample.expected), LICENSE,
# THIRD-PARTY-NOTICES and a README.
#
# usage: packaging/stage.sh TARGET VERSION BUILD_DIR SOURCES SAMPLE_DIR FOLDER
set -eu
target=$1 version=$2 build=$3 sources=$4 sample=$5 folder=$6
top=$(cd "$(dirname "$0")/.." && pwd)
maintainer=$(sed -n 's/^HDFMDX_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")
repository=$(sed -n 's/^HDFMDX_REPOSITORY:STRING=//p' "$build/CMakeCache.txt")
# The npm package's homepage and repository, where the source is published.
links=${repository:+"\"homepage\": \"$repository\",\n  \"repository\": { \"type\": \"git\", \"url\": \"$repository\" },\n  "}
rm -rf "$folder"
mkdir -p "$folder"
. "$top/packaging/deps.sh"
. "$top/packaging/programs.sh"
fill() {
    sed -e "s|@VERSION@|$version|g" -e "s|@TARGET@|$target|g" -e "s|@MAINTAINER@|$maintainer|g" \
        -e "s|@HDF4_VERSION@|$(dep hdf4 version)|g" -e "s|@ZLIB_VERSION@|$(dep zlib version)|g" \
        -e "s|@JPEG_VERSION@|$(dep libjpeg-turbo version)|g" -e "s|@HDF5_VERSION@|$(dep hdf5 version)|g" "$@"
}

# readme RUN SAMPLE NOTES: the archives' README, for a program run as RUN
# with the sample granule at SAMPLE.
readme() {
    awk -v run="$1" -v sample="$2" -v notes="$3" '{ gsub(/@RUN@/, run); gsub(/@SAMPLE@/, sample) }
        /^@NOTES@$/ { printf "%s", notes; next } { print }' "$top/packaging/README.release" | fill >"$folder/README"
}

# add_sample FOLDER: the sample granule and the text hdfmdx writes for it
# (sample.expected: with CRLF line ends for Windows, as its build writes).
add_sample() {
    mkdir -p "$1"
    install -m 644 "$sample/sample.hdf" "$1/sample.hdf"
    case $target in
    windows-*) sed 's/$/\r/' "$sample/sample.expected" >"$1/sample.expected" ;;
    *) install -m 644 "$sample/sample.expected" "$1/sample.expected" ;;
    esac
}

case $target in
linux-* | windows-*)
    strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$build/CMakeCache.txt")
    case $target in
    windows-*)
        programs=$(program_paths "$folder/" .exe)
        cp $(program_paths "$build/" .exe) "$folder/"
        add_sample "$folder"
        for page in $(program_pages); do
            mandoc -T utf8 "$build/$page" | col -bx >"$folder/${page%.1}.txt"
        done
        readme hdfmdx.exe sample '
It needs only the DLLs that come with Windows.

On Windows the output file and the console are written in text mode: every
line end of the stored text is written as CRLF, and so are the console
lines. Paths may hold any Unicode character (the program runs in the UTF-8
code page). A run does not confine itself on Windows: like any program, it
may touch whatever its user may.

hdfmdx-json.exe writes the same metadata as JSON, one line for each file
it is given. The manual pages, hdfmdx.txt and hdfmdx-json.txt, cover
usage, output, exit status and every message.

'
        ;;
    *)
        programs=$(program_paths "$folder/bin/" '')
        mkdir -p "$folder/bin" "$folder/share/man/man1"
        cp $(program_paths "$build/" '') "$folder/bin/"
        install -m 644 $(program_pages | sed "s|^|$build/|") "$folder/share/man/man1/"
        add_sample "$folder/share/hdfmdx"
        install -m 755 "$top/contrib/slurm/hdfmdx-array.sh" "$folder/share/hdfmdx/hdfmdx-array.sh"
        readme bin/hdfmdx share/hdfmdx/sample '
The C library is linked in too, so it runs on any Linux of its
architecture, without a program interpreter or a shared library.

Before the HDF4 library first reads the input, a run confines itself with
Landlock and seccomp, where the kernel has them, to reading that one file.

bin/hdfmdx-json writes the same metadata as JSON, one line for each file
it is given. The manual pages in share/man/man1 (`man -l` reads them)
cover usage, output, exit status and every message. share/hdfmdx/hdfmdx-array.sh
is the job script of a Slurm job array that extracts a whole archive, one
run a CPU; its first lines say how to submit it.

'
        ;;
    esac
    for program in $programs; do
        "$strip" "$program"
        chmod 755 "$program"
    done
    ;;
node)
    mkdir -p "$folder/bin" "$folder/lib" "$folder/man"
    install -m 755 $(program_paths "$top/packaging/npm/" .js) "$folder/bin/"
    install -m 644 $(program_paths "$build/" .js) $(program_paths "$build/" .wasm) "$top/packaging/npm/remote.js" \
        "$top/web/ranges.js" "$top/web/answers.json" "$folder/lib/"
    install -m 644 $(program_pages | sed "s|^|$build/|") "$folder/man/"
    add_sample "$folder/sample"
    fill "$top/packaging/npm/package.json.in" | awk -v links="$links" '{ gsub(/@LINKS@/, links) } { print }' \
        >"$folder/package.json"
    node=$(sed -n 's/.*"node": ">=\([0-9]*\)".*/\1/p' "$folder/package.json")
    fill "$top/packaging/npm/README.md" | sed "s|@NODE@|$node|g" >"$folder/README.md"
    ;;
web)
    install -m 644 "$top/web"/*.js "$top/web/answers.json" "$top/web/granules.json" "$top/web/style.css" $(program_paths "$build/" .js) \
        $(program_paths "$build/" .wasm) "$folder/"
    fill "$top/web/index.html" >"$folder/index.html"
    "$top/packaging/web/land.sh" "$folder/land.js" "$folder/.land-notice"
    add_sample "$folder"
    ;;
esac
install -m 644 "$top/LICENSE" "$folder/LICENSE"
"$top/packaging/notices.sh" "$target" "$version" "$sources" >"$folder/THIRD-PARTY-NOTICES"
if [ -f "$folder/.land-notice" ]; then
    cat "$folder/.land-notice" >>"$folder/THIRD-PARTY-NOTICES"
    rm "$folder/.land-notice"
fi
find "$folder" -type f ! -perm -u+x -exec chmod 644 {} + -o -type d -exec chmod 755 {} +
