// The parsed documents of one FILE seen as ECS metadata: the values and
// containers a record is made of, found by name in any case (MODIS's
// RANGEBEGINNINGDATE, TRMM's RangeBeginningDate) whether a value is an
// OBJECT's VALUE or a NAME = VALUE statement. The current documents are
// searched before the Old ones, the core before the archive, and a
// StructMetadata document is never searched.
#ifndef HDFMDX_ECS_INDEX_H
#define HDFMDX_ECS_INDEX_H

#include <string_view>
#include <vector>

#include "names/ecs_names.h"
#include "odl/odl_parser.h"

struct SourcedDocument {
    OdlDocument document;
    bool granule = false; // else a document of a metadata text, which names no group
    EcsKind kind = EcsCore;
    bool old = false;
};

// The value that a statement named name stands for: its own, or the VALUE
// of an aggregate; null where there is none.
const OdlValue *statement_value(const OdlStatement &statement);

// The first statement named name (any case) in scope or below it, and its
// value; null where there is none.
const OdlStatement *find_statement(const std::vector<OdlStatement> &scope, std::string_view name);
const OdlValue *find_value(const std::vector<OdlStatement> &scope, std::string_view name);

// Every aggregate named name (any case) in scope or below, not inside another one of that name.
void find_all(const std::vector<OdlStatement> &scope, std::string_view name, std::vector<const OdlStatement *> &into);

class EcsIndex {
public:
    explicit EcsIndex(const std::vector<SourcedDocument> &documents);

    // The first value of name, in the search order.
    const OdlValue *value(std::string_view name) const;
    // Every aggregate named name, in the search order; those of the first
    // document that has any, so that an archive's copy of a core's
    // containers, or an Old record's, does not come twice.
    std::vector<const OdlStatement *> all(std::string_view name) const;

private:
    std::vector<const OdlDocument *> order_;
};

bool same_name(std::string_view a, std::string_view b);

#endif
