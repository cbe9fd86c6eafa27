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
