#!/usr/bin/env bash
# Writes THIRD-PARTY-NOTICES for one release target to the standard output:
# the licence of every library linked or compiled into its hdfmdx, from the
# sources it was built from (SOURCES: the extracted release sources) and,
# for the C runtime, from the toolchain's own packages.
#
# usage: packaging/notices.sh TARGET VERSION SOURCES
set -eu
target=$1 version=$2 sources=$3
. "$(dirname "$0")/deps.sh"

section() {
    printf '\n\n%s\n%s\n\n' "$1" "$(printf '%s' "$1" | tr -c '\n' '=')"
    shift
    cat "$@"
}

# library NAME TITLE HOLDERS: NAME's licence files, as the manifest lists them.
library() {
    local folder=$sources/$(dep "$1" folder) files=()
    for file in $(dep "$1" licences); do files+=("$folder/$file"); done
    section "$2 $(dep "$1" version) ($3)" "${files[@]}"
}

echo "Libraries in hdfmdx $version for $target, and their licences."
library hdf4 HDF4 "The HDF Group"
library hdf5 HDF5 "The HDF Group"
library zlib zlib "Jean-loup Gailly and Mark Adler"
library libjpeg-turbo libjpeg-turbo "the libjpeg-turbo Project, the Independent JPEG Group"
case $target in
windows-*)
    section "The MinGW-w64 runtime" /usr/share/doc/mingw-w64-common/copyright
    printf '\nlibssp and libgcc, from GCC, are under the GPL with the GCC Runtime\nLibrary Exception, which sets no condition on a program linked with them.\n'
    ;;
linux-*)
    section "The GNU C Library" - /usr/share/common-licenses/LGPL-2.1 <<'TEXT'
hdfmdx is linked statically with the GNU C Library of Debian 12 (glibc
2.36), which is under the GNU Lesser General Public License, version 2.1 or
later, below. Its source is Debian's glibc source package; the object files
of hdfmdx, to link it with another C library, come from building this
release's sources with packaging/release.sh. libgcc, from GCC, is under the
GPL with the GCC Runtime Library Exception, which sets no condition on a
program linked with it.

TEXT
    ;;
node | web)
    section "musl libc, as Emscripten ships it" /usr/share/emscripten/system/lib/libc/musl/COPYRIGHT
    section "Emscripten's runtime and system libraries (Debian's copyright file)" /usr/share/doc/emscripten/copyright
    ;;
esac
