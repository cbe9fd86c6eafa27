// The ECS metadata attributes beyond the thirty chunks (ecs_names.h), read
// through the SD interface for a file the V reading leaves to it.
#ifndef HDFMDX_OTHER_ATTRIBUTES_H
#define HDFMDX_OTHER_ATTRIBUTES_H

#include <cstdint>

#include "granule/metadata_vdatas.h"

// Keeps each such global attribute of the open SD file in chunks, in the
// file's order, read or with the reason it was not.
void read_other_attributes(std::int32_t sd_id, MetadataChunks &chunks);

#endif
