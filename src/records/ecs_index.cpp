// Searching parsed ECS documents by name, in any case.
#include "records/ecs_index.h"

#include <algorithm>

// Looks names up in trees of parsed statements, depth first, and hands back pointers into the
// caller's documents, which must stay alive and unmoved while an index or a result is in use.
// same_name folds a to z alone, so every other byte and the length must match exactly. The
// EcsIndex constructor fixes the search order once; value and all then walk it and stop at the
// first document that yields something.
bool same_name(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z')
            x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = char(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

const OdlValue *statement_value(const OdlStatement &statement)
{
    if (statement.kind == OdlStatement::Attribute)
        return &statement.value;
    // Looks at direct members alone: a VALUE deeper down belongs to the nested aggregate that
    // holds it.
    for (const OdlStatement &member : statement.statements)
        if (member.kind == OdlStatement::Attribute && same_name(member.name, "VALUE"))
            return &member.value;
    return nullptr;
}

const OdlStatement *find_statement(const std::vector<OdlStatement> &scope, std::string_view name)
{
    for (const OdlStatement &statement : scope) {
        if (same_name(statement.name, name))
            return &statement;
        // A statement's members are searched before its next sibling, so a deep match early in the
        // text wins over a shallow one later.
        if (statement.kind != OdlStatement::Attribute)
            if (const OdlStatement *found = find_statement(statement.statements, name))
                return found;
    }
    return nullptr;
}

const OdlValue *find_value(const std::vector<OdlStatement> &scope, std::string_view name)
{
    for (const OdlStatement &statement : scope) {
        // A match without a value does not end the search: a container X with no VALUE that holds
        // X = 3 gives 3.
        if (same_name(statement.name, name))
            if (const OdlValue *value = statement_value(statement))
                return value;
        if (statement.kind != OdlStatement::Attribute)
            if (const OdlValue *value = find_value(statement.statements, name))
                return value;
    }
    return nullptr;
}

void find_all(const std::vector<OdlStatement> &scope, std::string_view name, std::vector<const OdlStatement *> &into)
{
    for (const OdlStatement &statement : scope) {
        if (statement.kind == OdlStatement::Attribute)
            continue;
        if (same_name(statement.name, name))
            into.push_back(&statement);
        else
            find_all(statement.statements, name, into);
    }
}

EcsIndex::EcsIndex(const std::vector<SourcedDocument> &documents)
{
    // Core, archive, product, collection, subset; texts in their order;
    // then the Old records likewise.
    constexpr EcsKind ranks[] = {EcsCore, EcsArchive, EcsProduct, EcsCollection, EcsSubset};
    for (const bool old : {false, true}) {
        for (const EcsKind kind : ranks)
            for (const SourcedDocument &d : documents)
                if (d.granule && d.old == old && d.kind == kind)
                    order_.push_back(&d.document);
        // These come between the current and the Old granule records, whatever their own old flag
        // says.
        if (!old)
            for (const SourcedDocument &d : documents)
                if (!d.granule)
                    order_.push_back(&d.document);
    }
}

const OdlValue *EcsIndex::value(std::string_view name) const
{
    for (const OdlDocument *document : order_)
        if (const OdlValue *found = find_value(document->statements, name))
            return found;
    return nullptr;
}

std::vector<const OdlStatement *> EcsIndex::all(std::string_view name) const
{
    std::vector<const OdlStatement *> found;
    for (const OdlDocument *document : order_) {
        find_all(document->statements, name, found);
        if (!found.empty())
            break;
    }
    return found;
}
