# The release's third-party sources, from packaging/deps.tsv: sourced by the
# release scripts, which call these functions.

deps_manifest=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/deps.tsv

# dep NAME FIELD: one field of NAME's line (version, file, sha256, folder,
# licences, from).
dep() {
    awk -F '\t' -v name="$1" -v field="$2" '
        BEGIN { split("name version file sha256 folder licences from", names, " ")
                for (i in names) column[names[i]] = i }
        !/^#/ && $1 == name { print $column[field]; found = 1 }
        END { exit !found }' "$deps_manifest"
}

# dep_names: every name in the manifest, in its order.
dep_names() {
    awk -F '\t' '!/^#/ && NF { print $1 }' "$deps_manifest"
}

# check_deps DEPS_DIR: every file of the manifest is in DEPS_DIR with its
# checksum; otherwise says which is not and fails, before anything is unpacked.
check_deps() {
    local name file
    for name in $(dep_names); do
        file=$(dep "$name" file)
        if [ ! -f "$1/$file" ]; then
            echo "release: $1/$file, the source of $name $(dep "$name" version), is missing" >&2
            return 1
        fi
        if [ "$(sha256sum <"$1/$file" | cut -d ' ' -f 1)" != "$(dep "$name" sha256)" ]; then
            echo "release: $1/$file is not the source of $name $(dep "$name" version): its SHA-256 differs" >&2
            return 1
        fi
    done
}

# unpack_deps DEPS_DIR DEST: every source of the manifest unpacked into DEST.
unpack_deps() {
    local name
    mkdir -p "$2"
    for name in $(dep_names); do
        tar -xf "$1/$(dep "$name" file)" -C "$2"
    done
}

# The dependencies built for one toolchain hold their build folder's path
# (HDF4's CMake package, the .pc files); kept or compared, that path is
# written @DEPS@.
deps_built_list=$(dirname "$deps_manifest")/deps-built.tsv

# toolchain_versions TOOLCHAIN: the Debian packages, with their versions, of
# CMake and of the toolchain's compilers, C libraries and what runs its
# configure checks. Prints nothing where a package is not installed.
toolchain_versions() {
    local packages
    case $1 in
    linux-x86_64) packages="gcc-12 cpp-12 binutils-x86-64-linux-gnu libc6-dev linux-libc-dev" ;;
    linux-aarch64) packages="gcc-12-aarch64-linux-gnu cpp-12-aarch64-linux-gnu binutils-aarch64-linux-gnu
        libc6-dev-arm64-cross linux-libc-dev-arm64-cross qemu-user-static" ;;
    windows-x86_64) packages="gcc-mingw-w64-x86-64-win32 gcc-mingw-w64-base binutils-mingw-w64-x86-64
        mingw-w64-x86-64-dev wine64" ;;
    wasm32) packages="emscripten clang-14 llvm-14 lld-14 binaryen nodejs" ;;
    *) return 0 ;;
    esac
    dpkg-query -W -f '${Package} ${Version}\n' cmake $packages 2>/dev/null || true
}

# toolchain_key TOOLCHAIN COMMAND...: a digest of the toolchain's packages
# (toolchain_versions), the hardening measures left out and what COMMAND
# prints. Prints nothing where a package is not installed.
toolchain_key() {
    local toolchain=$1 versions
    shift
    versions=$(toolchain_versions "$toolchain")
    [ -n "$versions" ] || return 0
    {
        printf '%s\n' "$versions"
        echo "measures left out: ${HDFMDX_HARDENING_OMIT-}"
        "$@"
    } | sha256sum | cut -c 1-16
}

# deps_key TOOLCHAIN: what the toolchain's dependencies are built from
# besides their sources: the scripts and toolchain files that build them,
# the recorded results of configure checks, the toolchain's packages and
# the hardening measures left out.
deps_key() {
    local here=$(dirname "$deps_manifest")
    toolchain_key "$1" cat "$here/build-deps.sh" "$deps_manifest" "$here/toolchains/$1.cmake" \
        "$here/toolchains/release-common.cmake" "$here/../cmake/hardening.cmake" "$here"/deps/*/* "$here"/checks/*
}

# checks_key TOOLCHAIN: what the results of the libraries' configure checks
# for the toolchain come from: its packages, the sources of the libraries
# that have them, the script and toolchain files that configure them and
# the hardening measures left out.
checks_key() {
    toolchain_key "$1" checks_sources "$1"
}
checks_sources() {
    local here=$(dirname "$deps_manifest") name
    for name in libjpeg-turbo hdf4 hdf5; do dep "$name" sha256; done
    cat "$here/build-deps.sh" "$here/toolchains/$1.cmake" "$here/toolchains/release-common.cmake" \
        "$here/../cmake/hardening.cmake"
}

# deps_digests WORK_DIR: the SHA-256 of each file of WORK_DIR/prefix, that
# path written @DEPS@, but HDF4's and HDF5's reports of their configuration
# (the build machine's kernel; nothing reads them), as lines "SHA-256  FILE".
deps_digests() {
    (cd "$1/prefix" && find . -type f ! -path ./lib/libhdf4.settings ! -path ./lib/libhdf5.settings | LC_ALL=C sort |
        DEPS=$1 perl -MDigest::SHA=sha256_hex -nle 'open my $f, "<", $_ or die "$_: $!"; binmode $f;
            local $/; my $bytes = <$f>; $bytes =~ s/\Q$ENV{DEPS}\E/\@DEPS\@/g; print sha256_hex($bytes), "  $_"')
}

# deps_recorded TOOLCHAIN WORK_DIR: WORK_DIR's dependencies are byte for
# byte the ones recorded for this toolchain in deps-built.tsv.
deps_recorded() {
    local key recorded
    key=$(deps_key "$1")
    [ -n "$key" ] && [ -f "$deps_built_list" ] || return 1
    recorded=$(awk -F '\t' -v toolchain="$1" -v key="$key" '$1 == toolchain && $2 == key { print $3 "  " $4 }' "$deps_built_list")
    [ -n "$recorded" ] && [ "$recorded" = "$(deps_digests "$2")" ]
}

# deps_copy FROM_DIR TO_DIR PATH NEW_PATH: FROM_DIR's prefix as TO_DIR's,
# PATH written NEW_PATH in each file that holds it.
deps_copy() {
    mkdir -p "$2"
    cp -a "$1/prefix" "$2/"
    grep -rlZF -- "$3" "$2/prefix" | OLD=$3 NEW=$4 xargs -0 -r perl -pi -e 's/\Q$ENV{OLD}\E/$ENV{NEW}/g'
}
