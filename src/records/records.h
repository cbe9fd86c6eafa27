// The records made from a granule's facts, one JSON object a line: a STAC
// 1.0.0 Item, a UMM-G 1.6.6 record, or a flat summary (docs/records.md maps
// each field). Each is false, with why, where the facts cannot make one
// that its schema takes, or where the text's G-rings are wrong.
#ifndef HDFMDX_RECORDS_H
#define HDFMDX_RECORDS_H

#include <string>
#include <vector>

#include "records/granule_facts.h"

bool append_stac_item(std::string &out, const GranuleFacts &facts, std::string &why);
bool append_umm_g(std::string &out, const GranuleFacts &facts, std::string &why);
bool append_summary(std::string &out, const GranuleFacts &facts, std::string &why);

// The STAC 1.0.0 Collections of a run's granules, one for each collection
// among those that give an Item, gathered granule by granule.
class StacCollections {
public:
    StacCollections();
    ~StacCollections();
    StacCollections(const StacCollections &) = delete;
    StacCollections &operator=(const StacCollections &) = delete;
    // False, with why, for facts that give no Item or name no collection.
    bool add(const GranuleFacts &facts, std::string &why);
    // Each Collection as one JSON line, in the order first met.
    void append(std::string &out) const;

private:
    struct Collection;
    std::vector<Collection> collections_;
};

// The STAC Collection id of a granule's collection: SHORTNAME_VERSION, or
// the short name alone where the version is missing or "Not provided";
// empty without a short name.
std::string collection_id(const GranuleFacts &facts);

// text with every byte outside URIs' unreserved set percent-encoded,
// slashes too unless keep_slashes.
std::string percent_encoded(std::string_view text, bool keep_slashes);

// Whether a FILE is named by a URL (scheme://...), s3:// among them.
bool names_url(std::string_view file);

// The name of a granule's metadata text beside it: NAME.met for NAME.hdf,
// else the name with .met added.
std::string metadata_text_name(std::string_view granule);

#endif
