// Recognising ECS metadata attribute names, case-insensitively.
#include "names/ecs_names.h"

#include "names/chunk_names.h"

#include <algorithm>

namespace {

// Splits an attribute or dataset name into an optional Old, a kind, the word metadata and an
// optional index, and orders the results for reading. Both public parsers share one routine, whose
// flag switches between the two sets of rules. The order here must match EcsKind, since a position
// in this array is cast to it.
constexpr std::string_view kind_names[] = {"collection", "core", "archive", "product", "subset", "struct"};

// Only text is folded to lower case, so prefix must be given in lower case.
bool starts_without_case(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// On false, parsed may already be partly written, so its fields count only after true.
bool parse_name(std::string_view name, EcsName &parsed, bool eos5)
{
    std::string_view rest = name;
    parsed.old = starts_without_case(rest, "old");
    if (parsed.old)
        rest.remove_prefix(3);
    bool known = false;
    for (int kind = 0; kind < int(sizeof kind_names / sizeof kind_names[0]) && !known; ++kind) {
        // The min keeps substr within range when rest is shorter than the kind's name.
        std::string_view after = rest.substr(std::min(rest.size(), kind_names[kind].size()));
        if (!starts_without_case(rest, kind_names[kind]))
            continue;
        if (eos5 && kind == EcsArchive && starts_without_case(after, "d"))
            after.remove_prefix(1);
        if (starts_without_case(after, "metadata")) {
            parsed.kind = EcsKind(kind);
            rest = after.substr(8);
            known = true;
        }
    }
    if (!known)
        return false;
    parsed.index = -1;
    if (!rest.empty()) {
        // A dot and one to nine digits: the index is at most 999999999, which fits a 32-bit long.
        if (rest.size() < 2 || rest.size() > 10 || rest[0] != '.')
            return false;
        parsed.index = 0;
        for (const char c : rest.substr(1)) {
            if (c < '0' || c > '9')
                return false;
            parsed.index = parsed.index * 10 + (c - '0');
        }
    }
    // Cuts only the index off, so OldCoreMetadata.12 gives OldCoreMetadata; being a view, it needs
    // the name's bytes to stay alive.
    parsed.group = name.substr(0, name.size() - rest.size());
    // This comparison is exact in case: coremetadata.0 is accepted here while CoreMetadata.0 is
    // refused.
    for (int group = 0; group < metadata_group_count && !eos5; ++group)
        if (parsed.group == metadata_group_name(group))
            return false;
    return true;
}

} // namespace

bool parse_ecs_name(std::string_view name, EcsName &parsed) { return parse_name(name, parsed, false); }

bool parse_eos5_name(std::string_view name, EcsName &parsed) { return parse_name(name, parsed, true); }

bool is_xml_metadata_name(std::string_view name)
{
    return name.size() == 11 && starts_without_case(name, "xmlmetadata");
}

bool ecs_name_before(const EcsName &a, const EcsName &b)
{
    if (a.kind != b.kind)
        return a.kind < b.kind;
    if (a.old != b.old)
        return !a.old;
    if (a.group != b.group)
        return a.group < b.group;
    // The bare name's index of -1 puts it before .0.
    return a.index < b.index;
}
