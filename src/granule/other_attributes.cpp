// Every global attribute's name asked, and the ECS ones read.
#include "granule/other_attributes.h"

#include <mfhdf.h>

#include "names/ecs_names.h"

// Walks the global attributes by index and appends to chunks as it goes; when SDfileinfo fails,
// chunks is left as it was and the caller gets no sign of it.
void read_other_attributes(std::int32_t sd_id, MetadataChunks &chunks)
{
    int32 data_sets = 0;
    int32 attributes = 0;
    if (SDfileinfo(sd_id, &data_sets, &attributes) == FAIL)
        return;
    for (int32 i = 0; i < attributes; ++i) {
        char name[H4_MAX_NC_NAME + 1] = "";
        int32 type = 0;
        int32 count = 0;
        EcsName parsed;
        // An attribute SDattrinfo cannot describe has no name to judge or report it by, so it
        // leaves no entry.
        if (SDattrinfo(sd_id, i, name, &type, &count) == FAIL || !parse_ecs_name(name, parsed))
            continue;
        ChunkText text;
        const ChunkResult result = read_attribute_text(sd_id, i, text, count);
        chunks.keep_other(name, std::move(text), result, count);
    }
}
