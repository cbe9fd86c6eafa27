// The STAC Collections of a run: for each collection id among the
// granules that give an Item, the extent that holds those Items (their
// bboxes' shortest cover, across the antimeridian too, and the earliest
// and latest of their times), the platforms and instruments they name, the
// providers their texts name, and a link to each Item in the layout of a
// static catalogue (docs/records.md).
#include "records/records.h"

#include <algorithm>

#include "records/json_object.h"

namespace {

// Whether RFC 3339 UTC time a is before b: the same up to the seconds, the
// fraction decides, its digits however many.
bool earlier(const std::string &a, const std::string &b)
{
    // The first 19 characters have fixed width and run from year to second, so plain text order is
    // time order there. Only when they match do the fractions matter.
    const std::string_view x(a), y(b);
    const std::size_t whole = 19; // YYYY-MM-DDTHH:MM:SS
    if (x.substr(0, whole) != y.substr(0, whole))
        return x.substr(0, whole) < y.substr(0, whole);
    // Gives the digits after the seconds, without the point. A time such as 10:00:00Z has no
    // point, and the scan stops at the Z, so its fraction is empty and counts as zero.
    const auto fraction = [&](std::string_view t) {
        t.remove_prefix(std::min(t.size(), whole));
        if (!t.empty() && t.front() == '.')
            t.remove_prefix(1);
        return t.substr(0, t.find_first_not_of("0123456789"));
    };
    std::string_view f = fraction(x), g = fraction(y);
    for (std::size_t i = 0; i < std::max(f.size(), g.size()); ++i) {
        // The shorter fraction is padded with zeros, so .5 against .25 compares 5 with 2, and .5
        // and .50 are equal. Comparing digits avoids any rounding, whatever their number.
        const char c = i < f.size() ? f[i] : '0', d = i < g.size() ? g[i] : '0';
        if (c != d)
            return c < d;
    }
    // Equal times are not earlier, so the order is strict and callers keep the time they already
    // hold.
    return false;
}

// Skips empty names and keeps the order in which names were first met, which the written lists
// then follow.
void add_once(std::vector<std::string> &names, std::string_view name)
{
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
        names.emplace_back(name);
}

// A path segment: percent-encoded, '/' among the bytes encoded, and
// neither "." nor "..", which would step out of its folder.
std::string segment(std::string_view name)
{
    const std::string out = percent_encoded(name, false);
    return out == "." ? "%2E" : out == ".." ? "%2E%2E" : out;
}

} // namespace

// What one collection has gathered so far. It holds its own strings, so nothing here depends on a
// granule's facts once add has returned; the role pointers refer to string literals.
struct StacCollections::Collection {
    std::string id, title, short_name, version;
    std::vector<std::pair<std::string, const char *>> providers; // name, role
    std::vector<BoundingBox> boxes;                              // the Items' bboxes, as numbers
    std::string begin, end;
    std::vector<std::string> platforms, instruments, items;
};

// Defined here and not in the header because the vector's element type is incomplete there, and
// constructing or destroying the vector needs it complete.
StacCollections::StacCollections() = default;
StacCollections::~StacCollections() = default;

bool StacCollections::add(const GranuleFacts &facts, std::string &why)
{
    // The Item is built only to learn whether the granule gives one, and its text is dropped. This
    // keeps the Collection's links to granules that append_stac_item accepts, and why is filled by
    // that call.
    std::string item;
    if (!append_stac_item(item, facts, why))
        return false;
    const std::string id = collection_id(facts);
    // Both refusals come before collections_ is touched, so a refused granule leaves the gathered
    // state as it was.
    if (id.empty()) {
        why = "no collection short name in the metadata, which a STAC Collection needs";
        return false;
    }
    auto found =
        std::find_if(collections_.begin(), collections_.end(), [&](const Collection &c) { return c.id == id; });
    if (found == collections_.end()) {
        // The title, short name and version come from the first granule met with this id; later
        // granules add only to the lists and widen the extent.
        collections_.push_back({id, std::string(facts.long_name), std::string(facts.short_name),
                                std::string(facts.version), {}, {}, {}, {}, {}, {}, {}});
        // push_back may move the elements and leaves the old iterator invalid, so the new last
        // element is looked up again.
        found = collections_.end() - 1;
    }
    Collection &collection = *found;
    // Providers are unique by name, and the first role met stays. A centre that both processes and
    // archives a granule is therefore listed once, as processor, because that pair comes first.
    for (const auto &provider :
         {std::pair{facts.processing_center, "processor"}, std::pair{facts.archive_center, "host"}}) {
        const std::string_view name = provider.first;
        if (!name.empty() && std::none_of(collection.providers.begin(), collection.providers.end(),
                                          [&](const auto &p) { return p.first == name; }))
            collection.providers.emplace_back(std::string(name), provider.second);
    }
    if (facts.footprint.kind != Footprint::None) {
        const BoundingBox &box = facts.footprint.bbox;
        // The coordinates' texts are left empty, since the cover of several boxes is worked out
        // and written from numbers.
        collection.boxes.push_back({{box.south_west.lon, box.south_west.lat, {}, {}},
                                    {box.north_east.lon, box.north_east.lat, {}, {}}});
    }
    // A granule with a single time counts as an interval of zero length, starting and ending at
    // that time. append_stac_item has already refused facts with neither a begin nor a single
    // time.
    const std::string &begin = facts.single.empty() ? facts.begin : facts.single;
    const std::string &end = facts.single.empty() ? facts.end : facts.single;
    // An empty string means that no time is held yet; it must be tested first, because earlier
    // would take it for a time before all others.
    if (collection.begin.empty() || earlier(begin, collection.begin))
        collection.begin = begin;
    if (collection.end.empty() || earlier(collection.end, end))
        collection.end = end;
    for (const PlatformInstruments &platform : facts.platforms) {
        add_once(collection.platforms, platform.platform);
        for (const std::string_view instrument : platform.instruments)
            add_once(collection.instruments, instrument);
    }
    add_once(collection.items, facts.id); // a granule and its text are one Item
    return true;
}

void StacCollections::append(std::string &out) const
{
    for (const Collection &c : collections_) {
        {
            // The inner block matters: the closing brace is written by the destructor, which has
            // to run before the line break is added.
            JsonObject collection(out);
            collection.text("type", "Collection");
            collection.text("stac_version", "1.0.0");
            collection.raw("stac_extensions", "[]");
            collection.text("id", c.id);
            collection.text_if("title", c.title);
            // The title falls back to the short name, which cannot be empty here because add
            // refuses facts without one.
            collection.text("description", (c.title.empty() ? c.short_name : c.title) + ", version " +
                                               (c.version.empty() ? "not stated" : c.version) +
                                               ": granules described by their ECS metadata. The metadata names no "
                                               "licence; the provider's terms apply.");
            collection.text("license", "proprietary");
            if (!c.providers.empty()) {
                std::string &providers = collection.key("providers");
                append_array(providers, c.providers, [](std::string &to, const auto &provider) {
                    JsonObject entry(to);
                    entry.text("name", provider.first);
                    // The role can go in without escaping because it is one of the two literals
                    // set in add.
                    entry.raw("roles", std::string("[\"") + provider.second + "\"]");
                });
            }
            {
                // Members are written straight into out, so each nested object must end before its
                // next sibling starts. The block around spatial closes it before temporal opens,
                // and temporal is then destroyed before extent.
                JsonObject extent(collection.key("extent"));
                {
                    JsonObject spatial(extent.key("spatial"));
                    std::string &bbox = spatial.key("bbox");
                    // Without a footprint from any granule the extent is the whole globe, so that
                    // a bbox is still written.
                    BoundingBox box{{-180, -90, {}, {}}, {180, 90, {}, {}}};
                    if (!c.boxes.empty())
                        box = covering(c.boxes);
                    // The doubled brackets make a list holding one box, in the order west, south,
                    // east, north. The interval below has the same shape, with one pair of times.
                    bbox += "[[";
                    append_coordinate(bbox, box.south_west.lon, {});
                    bbox += ',';
                    append_coordinate(bbox, box.south_west.lat, {});
                    bbox += ',';
                    append_coordinate(bbox, box.north_east.lon, {});
                    bbox += ',';
                    append_coordinate(bbox, box.north_east.lat, {});
                    bbox += "]]";
                }
                JsonObject temporal(extent.key("temporal"));
                std::string &interval = temporal.key("interval");
                interval += "[[";
                append_json_text(interval, c.begin);
                interval += ',';
                append_json_text(interval, c.end);
                interval += "]]";
            }
            {
                JsonObject summaries(collection.key("summaries"));
                // The views point into the strings of c, which outlive the call that writes them.
                const auto texts = [](const std::vector<std::string> &names) {
                    return std::vector<std::string_view>(names.begin(), names.end());
                };
                if (!c.platforms.empty())
                    append_texts(summaries.key("platform"), texts(c.platforms));
                if (!c.instruments.empty())
                    append_texts(summaries.key("instruments"), texts(c.instruments));
            }
            std::string &links = collection.key("links");
            links += R"([{"rel":"root","href":"../catalog.json","type":"application/json"},)"
                     R"({"rel":"parent","href":"../catalog.json","type":"application/json"})";
            // Each Item sits in a folder of its own name: the id A b gives ./A%20b/A%20b.json.
            // From there the Item's own link ../collection.json leads back to this Collection. The
            // encoded segments hold no quote or backslash, so they need no JSON escaping.
            for (const std::string &item : c.items)
                links += R"(,{"rel":"item","href":"./)" + segment(item) + "/" + segment(item) +
                         R"(.json","type":"application/geo+json"})";
            links += ']';
        }
        out += '\n';
    }
}
