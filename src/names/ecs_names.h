// The names of ECS metadata beyond hdfmdx's thirty, as hdfmdx-json reads
// them: any global attribute named, in any case, [Old]KINDMetadata with or
// without a chunk index .N, where KIND is Collection, Core, Archive,
// Product, Subset or Struct, except those spelled as one of hdfmdx's own
// three groups (CoreMetadata.0 to .9 are its chunks; CoreMetadata.10 is
// none). The attributes of one spelling are one text: the bare name first,
// then by index.
#ifndef HDFMDX_ECS_NAMES_H
#define HDFMDX_ECS_NAMES_H

#include <cstddef>
#include <string_view>

enum EcsKind { EcsCollection, EcsCore, EcsArchive, EcsProduct, EcsSubset, EcsStruct };

struct EcsName {
    EcsKind kind = EcsCore;
    bool old = false;           // an Old... record, which a later one replaced
    long index = -1;            // -1 for the bare name
    std::string_view group;     // the name without its .N, as the file spells it
};

// Whether name is such an attribute, and what it says.
bool parse_ecs_name(std::string_view name, EcsName &parsed);

// The same for a dataset of an HDF-EOS5 granule's /HDFEOS INFORMATION,
// where every ECS text is kept so: the spellings of hdfmdx's three groups
// are read as any other, and Archived is a spelling of Archive
// (ArchivedMetadata.0).
bool parse_eos5_name(std::string_view name, EcsName &parsed);

// Whether an HDF-EOS5 dataset is named, in any case, xmlmetadata: an XML
// text beside the ECS ones.
bool is_xml_metadata_name(std::string_view name);

// Whether a is read before b: by kind in the order above, current before
// Old, then by spelling, then bare name first and by index.
bool ecs_name_before(const EcsName &a, const EcsName &b);

#endif
