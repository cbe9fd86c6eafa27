// The names of a granule's metadata, written once: the three groups in the
// order hdfmdx copies them, and the ten chunk attributes of each, NAME.0 to
// NAME.9. Chunk i is group i / 10's, with the index i % 10.
#ifndef HDFMDX_CHUNK_NAMES_H
#define HDFMDX_CHUNK_NAMES_H

constexpr int metadata_group_count = 3;
constexpr int chunks_per_group = 10;
constexpr int metadata_chunk_count = metadata_group_count * chunks_per_group;

// "CollectionMetadata", "CoreMetadata", "ArchiveMetadata".
const char *metadata_group_name(int group);

// The attribute name of chunk i: "CoreMetadata.3" for chunk 13.
const char *metadata_chunk_name(int chunk);

// The chunk an attribute's name makes it, or -1 for any other name.
int metadata_chunk_of(const char *name);

#endif
