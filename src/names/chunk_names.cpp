// The thirty chunk names, made at compile time from the group names.
#include "names/chunk_names.h"

#include <cstring>

namespace {

// Builds the thirty attribute names at compile time and maps a chunk's number to its name and
// back. Both directions divide by ten and rest on this order: chunk 27 is group 2 with digit 7,
// ArchiveMetadata.7.
constexpr const char *group_names[metadata_group_count] = {"CollectionMetadata", "CoreMetadata", "ArchiveMetadata"};

// A row fits the longest name and its zero byte, 21 bytes; the zero fill ends shorter names.
struct ChunkNames {
    char text[metadata_chunk_count][sizeof "CollectionMetadata.0"] = {};
};

constexpr ChunkNames make_chunk_names()
{
    ChunkNames names;
    for (int chunk = 0; chunk < metadata_chunk_count; ++chunk) {
        const char *group = group_names[chunk / chunks_per_group];
        int length = 0;
        while (group[length] != '\0') {
            names.text[chunk][length] = group[length];
            ++length;
        }
        names.text[chunk][length] = '.';
        names.text[chunk][length + 1] = char('0' + chunk % chunks_per_group);
    }
    return names;
}

constexpr ChunkNames chunk_names = make_chunk_names();

} // namespace

const char *metadata_group_name(int group)
{
    return group_names[group];
}

const char *metadata_chunk_name(int chunk)
{
    return chunk_names.text[chunk];
}

int metadata_chunk_of(const char *name)
{
    for (int group = 0; group < metadata_group_count; ++group) {
        const std::size_t length = std::strlen(group_names[group]);
        // The prefix is compared first, so later bytes are read only where name reaches them;
        // CoreMetadata.10 fails at its second digit.
        if (std::strncmp(name, group_names[group], length) == 0 && name[length] == '.' && name[length + 1] >= '0' &&
            name[length + 1] <= '9' && name[length + 2] == '\0')
            return group * chunks_per_group + (name[length + 1] - '0');
    }
    return -1;
}
