// Fuzz target of the ODL parser, its JSON mapping and the records: any
// bytes, as a metadata text. Each document is written as JSON, which must
// be valid UTF-8 whatever the text held; an error ends the text, as it ends
// a FILE; the documents read (the first as StructMetadata too) make a
// STAC Item, a UMM-G record, a summary and a Collection, which must be
// valid UTF-8 too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "odl/odl_json.h"
#include "odl/odl_parser.h"
#include "records/records.h"

namespace {

bool is_utf8(const std::string &text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c < 0x80 ? 1 : c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3
                                 : c >= 0xf0 && c <= 0xf4                 ? 4
                                                                          : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    OdlParser parser(std::string_view(reinterpret_cast<const char *>(data), size));
    OdlDocument document;
    OdlError error;
    std::string json;
    std::vector<SourcedDocument> documents;
    while (parser.next(document, error)) {
        append_json_document(json, document, {}, {});
        documents.push_back({std::move(document), false, EcsCore, false});
    }
    if (!is_utf8(json))
        std::abort();
    const EcsIndex index(documents);
    // The first document as StructMetadata too, for its grids.
    const GranuleFacts facts =
        granule_facts(index, "fuzz.hdf", true, size, documents.empty() ? nullptr : &documents.front().document);
    std::string records, why;
    append_stac_item(records, facts, why);
    append_umm_g(records, facts, why);
    append_summary(records, facts, why);
    StacCollections collections;
    collections.add(facts, why);
    collections.append(records);
    if (!is_utf8(records))
        std::abort();
    return 0;
}
