# The release's programs, from packaging/programs.tsv: sourced by the
# release scripts and CI, which call these functions.

programs_manifest=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/programs.tsv

# program_names: every program's name, in the manifest's order.
program_names() {
    awk -F '\t' '!/^#/ && NF { print $1 }' "$programs_manifest"
}

# program_pages: every program's manual page.
program_pages() {
    awk -F '\t' '!/^#/ && NF { print $2 }' "$programs_manifest"
}

# program_paths PREFIX SUFFIX: each program's name between them.
program_paths() {
    local name
    for name in $(program_names); do printf '%s\n' "$1$name$2"; done
}
