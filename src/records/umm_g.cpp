// The UMM-G 1.6.6 record of a granule. Where the text holds what the
// schema does not take (a flag outside its words, a name too long, a
// coordinate out of range), the field is left out rather than the record
// made invalid; docs/records.md lists them.
#include "records/records.h"

#include <algorithm>
#include <cmath>

#include "records/ecs_index.h"
#include "records/ecs_values.h"
#include "records/json_object.h"

namespace {

constexpr std::string_view umm_g_url = "https://cdn.earthdata.nasa.gov/umm/granule/v1.6.6";

// value, spelled as the first of words it matches in any case; empty for none.
std::string_view one_of(std::string_view value, std::initializer_list<std::string_view> words)
{
    // The result is the list's own spelling, not the caller's: "DAY" against "Day" gives "Day".
    // The returned view outlives the list itself, so the words passed in must be string literals
    // or something else that lasts as long.
    for (const std::string_view word : words)
        if (same_name(value, word))
            return word;
    return {};
}

// Sizes are counted in bytes, so text with multi-byte characters reaches the limit sooner than its
// character count suggests. Empty text never fits, which lets callers use this one test both for a
// missing field and for an overlong one.
bool fits(std::string_view text, std::size_t most)
{
    return !text.empty() && text.size() <= most;
}

// Writes one ring as an object with a Points array, in the ring's own order and with its points as
// they stand; no point is added to close the ring and none is turned round. append_spatial uses it
// for outer boundaries and for holes alike, so any change here reaches both.
void append_points(std::string &out, const Ring &ring)
{
    out += "{\"Points\":[";
    for (std::size_t i = 0; i < ring.size(); ++i) {
        if (i > 0)
            out += ',';
        out += "{\"Longitude\":";
        append_coordinate(out, ring[i].lon, ring[i].lon_text);
        out += ",\"Latitude\":";
        append_coordinate(out, ring[i].lat, ring[i].lat_text);
        out += '}';
    }
    out += "]}";
}

// A footprint may give a rectangle, polygons or both, and each goes under its own key of Geometry.
// The three nested objects stay open until the function returns and then close innermost first,
// because locals are destroyed in reverse order; declaring them in another order would break the
// nesting of the braces.
void append_spatial(JsonObject &record, const Footprint &footprint)
{
    if (footprint.kind == Footprint::None)
        return;
    JsonObject extent(record.key("SpatialExtent"));
    JsonObject domain(extent.key("HorizontalSpatialDomain"));
    JsonObject geometry(domain.key("Geometry"));
    if (footprint.rectangle) {
        std::string &out = geometry.key("BoundingRectangles");
        // The box is held as two corners, so west and south come from south_west while north and
        // east come from north_east. Swapping a corner would still give well-formed JSON, only for
        // a different area.
        const BoundingBox &box = footprint.bbox;
        out += "[{\"WestBoundingCoordinate\":";
        append_coordinate(out, box.south_west.lon, box.south_west.lon_text);
        out += ",\"NorthBoundingCoordinate\":";
        append_coordinate(out, box.north_east.lat, box.north_east.lat_text);
        out += ",\"EastBoundingCoordinate\":";
        append_coordinate(out, box.north_east.lon, box.north_east.lon_text);
        out += ",\"SouthBoundingCoordinate\":";
        append_coordinate(out, box.south_west.lat, box.south_west.lat_text);
        out += "}]";
    }
    if (footprint.spherical.empty())
        return;
    std::string &out = geometry.key("GPolygons");
    out += '[';
    for (std::size_t i = 0; i < footprint.spherical.size(); ++i) {
        const Polygon &polygon = footprint.spherical[i];
        if (i > 0)
            out += ',';
        out += "{\"Boundary\":";
        // The first ring of a polygon is its outer boundary and any others are holes. A polygon
        // must hold at least one ring, as front() is called without a test.
        append_points(out, polygon.front());
        if (polygon.size() > 1) {
            out += ",\"ExclusiveZone\":{\"Boundaries\":[";
            // Holes start at index 1, so the comma test is h > 1 here and not h > 0 as in the
            // outer loop. A polygon of three rings gives one Boundary and two entries in
            // ExclusiveZone.
            for (std::size_t h = 1; h < polygon.size(); ++h) {
                if (h > 1)
                    out += ',';
                append_points(out, polygon[h]);
            }
            out += "]}";
        }
        out += '}';
    }
    out += ']';
}

// Tells whether a value can be written as an orbit number: a number without units, an optional
// sign, then 1 to 15 digits. "12345" passes, while "12345.0", "1e4" and a lone "-" do not. It
// tests the text and not a converted value, because the text is what gets written. Null is
// accepted and gives false, so callers need not test first.
bool integer(const OdlValue *value)
{
    if (value == nullptr || value->kind != OdlValue::Number || value->has_units)
        return false;
    std::string_view text = value->text;
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        text.remove_prefix(1);
    return !text.empty() && text.size() < 16 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Each orbit is built in a string of its own, so that one with nothing usable can be dropped
// before it leaves a comma or an empty object in the list. The key is written only when at least
// one orbit remains.
void append_orbits(JsonObject &record, const std::vector<Orbit> &orbits)
{
    std::string list;
    for (const Orbit &orbit : orbits) {
        std::string one;
        {
            JsonObject domain(one);
            double longitude = 0;
            const bool has_number = integer(orbit.number);
            if (has_number)
                append_json_number(domain.key("OrbitNumber"), orbit.number->text);
            // A single orbit number takes precedence over a range, and the range is written only
            // when both its ends are integers, so one end never appears alone. An orbit with
            // number 100, start 100 and stop 101 gives just OrbitNumber 100.
            if (!has_number && integer(orbit.start) && integer(orbit.stop)) {
                append_json_number(domain.key("BeginOrbitNumber"), orbit.start->text);
                append_json_number(domain.key("EndOrbitNumber"), orbit.stop->text);
            }
            // The kind is tested as well as the conversion, because the value's original text is
            // written as a JSON number. The range test keeps both ends, -180 and 180.
            if (as_number(orbit.longitude, longitude) && orbit.longitude->kind == OdlValue::Number &&
                longitude >= -180 && longitude <= 180)
                append_json_number(domain.key("EquatorCrossingLongitude"), orbit.longitude->text);
            domain.text_if("EquatorCrossingDateTime", orbit.crossing);
        }
        // The inner block has ended by now, so domain has written its closing brace. Compared
        // inside the block, the text would still be open and an empty orbit would not be
        // recognised.
        if (one == "{}")
            continue;
        list += list.empty() ? "[" : ",";
        list += one;
    }
    if (!list.empty())
        record.raw("OrbitCalculatedSpatialDomains", list + "]");
}

// Quality items are sorted into two objects gathered on the side, flags and stats, since they may
// come mixed in the source while each object has to be written in one piece. A parameter without
// usable quality items still appears, by its name alone.
void append_parameters(JsonObject &record, const std::vector<MeasuredParameter> &parameters)
{
    std::string list;
    for (const MeasuredParameter &parameter : parameters) {
        if (!fits(parameter.name, 250))
            continue;
        list += list.empty() ? "[" : ",";
        // entry appends straight to list and closes at the end of each pass, so the separator for
        // the next parameter falls outside it. Nothing else may be added to list while entry is
        // alive, which is why flags and stats have their own strings.
        JsonObject entry(list);
        entry.text("ParameterName", parameter.name);
        std::string flags, stats;
        for (const NamedValue &item : parameter.quality) {
            const std::string_view text = trimmed(scalar_text(item.value));
            double percent = 0;
            if (item.name.substr(0, 9) == "QAPERCENT") {
                // A percentage that is no number or lies outside 0 to 100 drops this one
                // statistic; the parameter and its other items stay.
                if (!as_number(item.value, percent) || percent < 0 || percent > 100)
                    continue;
                static const std::pair<std::string_view, std::string_view> stat_names[] = {
                    {"QAPERCENTMISSINGDATA", "QAPercentMissingData"},
                    {"QAPERCENTOUTOFBOUNDSDATA", "QAPercentOutOfBoundsData"},
                    {"QAPERCENTINTERPOLATEDDATA", "QAPercentInterpolatedData"},
                    {"QAPERCENTCLOUDCOVER", "QAPercentCloudCover"}};
                for (const auto &[ecs, umm] : stat_names)
                    if (item.name == ecs) {
                        stats += stats.empty() ? "{" : ",";
                        append_json_text(stats, umm);
                        stats += ':';
                        // A value that is a number in the source keeps its own text. One that only
                        // converts to a number, such as quoted text, is written from the converted
                        // percent instead.
                        if (item.value->kind == OdlValue::Number)
                            append_json_number(stats, item.value->text);
                        else
                            append_coordinate(stats, percent, {});
                    }
                // Every QAPERCENT item ends here, whether or not the table knew its name. Without
                // this, an unknown one would fall through to the flag branches below and be
                // written as an explanation.
                continue;
            }
            std::string_view word;
            std::string_view umm;
            // The three flags have different lists of words: "Being Investigated" is taken for the
            // operational and science flags but not for the automatic one, and "Hold" only for the
            // science flag. A word outside its list leaves word empty and the flag is skipped
            // below.
            if (item.name == "AUTOMATICQUALITYFLAG") {
                umm = "AutomaticQualityFlag";
                word = one_of(text, {"Passed", "Failed", "Suspect", "Undetermined"});
            } else if (item.name == "OPERATIONALQUALITYFLAG") {
                umm = "OperationalQualityFlag";
                word = one_of(text, {"Passed", "Failed", "Being Investigated", "Not Investigated", "Inferred Passed",
                                     "Inferred Failed", "Suspect", "Undetermined"});
            } else if (item.name == "SCIENCEQUALITYFLAG") {
                umm = "ScienceQualityFlag";
                word = one_of(text, {"Passed", "Failed", "Being Investigated", "Not Investigated", "Inferred Passed",
                                     "Inferred Failed", "Suspect", "Hold", "Undetermined"});
            } else if (fits(text, 2048)) {
                // Free text is kept as it is, up to 2048 bytes. The last arm takes whatever name
                // is left, so a new kind of quality item needs a branch of its own before this
                // one.
                umm = item.name == "AUTOMATICQUALITYFLAGEXPLANATION"     ? "AutomaticQualityFlagExplanation"
                      : item.name == "OPERATIONALQUALITYFLAGEXPLANATION" ? "OperationalQualityFlagExplanation"
                                                                         : "ScienceQualityFlagExplanation";
                word = text;
            }
            if (word.empty())
                continue;
            flags += flags.empty() ? "{" : ",";
            append_json_text(flags, umm);
            flags += ':';
            append_json_text(flags, word);
        }
        // stats and flags hold an opening brace as soon as they have a member, and the closing one
        // is added here. Empty strings mean no member, so no empty object is written.
        if (!stats.empty())
            entry.raw("QAStats", stats + "}");
        if (!flags.empty())
            entry.raw("QAFlags", flags + "}");
    }
    if (!list.empty())
        record.raw("MeasuredParameters", list + "]");
}

// An attribute's values as UMM-G's strings: each element's text.
void append_attributes(JsonObject &record, const std::vector<NamedValue> &attributes)
{
    std::string list;
    for (const NamedValue &attribute : attributes) {
        // A sequence or set gives one string for each element, and anything else a single string,
        // so Values is an array in both cases. An empty sequence leaves no values, and the
        // attribute is then not usable.
        std::vector<std::string_view> values;
        const OdlValue &value = *attribute.value;
        if (value.kind == OdlValue::Sequence || value.kind == OdlValue::Set) {
            for (const OdlValue &item : value.items)
                values.push_back(trimmed(scalar_text(&item)));
        } else {
            values.push_back(trimmed(scalar_text(&value)));
        }
        bool usable = fits(attribute.name, 80) && !values.empty();
        // One empty or overlong value drops the whole attribute rather than that value, so a list
        // is never shown shorter than its source has it.
        for (const std::string_view text : values)
            usable = usable && fits(text, 500);
        if (!usable)
            continue;
        list += list.empty() ? "[" : ",";
        JsonObject entry(list);
        entry.text("Name", attribute.name);
        append_texts(entry.key("Values"), values);
    }
    if (!list.empty())
        record.raw("AdditionalAttributes", list + "]");
}

// A MODIS tile's numbers in CMR's tiling system of its grid's projection:
// "MODIS Tile SIN" for the sinusoidal grid; none for another.
void append_tiles(JsonObject &record, const GranuleFacts &facts)
{
    // The tile numbers alone do not name a tiling system, so at least one grid must have the
    // sinusoidal projection as well. One such grid among several is enough.
    if (facts.tile_h == nullptr ||
        std::none_of(facts.grids.begin(), facts.grids.end(),
                     [](const Grid &grid) { return grid.projection == "GCTP_SNSOID"; }))
        return;
    JsonObject tiles(record.key("TilingIdentificationSystem"));
    tiles.text("TilingIdentificationSystemName", "MODIS Tile SIN");
    for (const auto &[name, value] : {std::pair{"Coordinate1", facts.tile_h}, std::pair{"Coordinate2", facts.tile_v}}) {
        JsonObject coordinate(tiles.key(name));
        double whole = 0;
        as_number(value, whole); // an integer from 0 to 999, as granule_facts read it
        // Going through a whole number gives plain digits: 8.0 becomes "8", where std::to_string
        // of the double would give "8.000000". A granule covers one tile, so the minimum and the
        // maximum are the same number.
        const std::string number = std::to_string(long(whole));
        coordinate.raw("MinimumValue", number);
        coordinate.raw("MaximumValue", number);
    }
}

} // namespace

// Everything that can refuse the record is tested before record is opened, so a false result
// leaves out as it was, with the reason in why. After that point a field that does not fit is left
// out and the function goes on to return true. A new refusal therefore belongs above the opening
// of record.
bool append_umm_g(std::string &out, const GranuleFacts &facts, std::string &why)
{
    if (facts.production.empty()) {
        why = "no production time in the metadata, which a UMM-G record's provider dates need";
        return false;
    }
    if (!fits(facts.short_name, 85) || !fits(facts.version, 80)) {
        why = "no collection short name and version in the metadata, which a UMM-G record needs";
        return false;
    }
    if (!facts.footprint_error.empty()) {
        why = facts.footprint_error;
        return false;
    }
    JsonObject record(out);
    // An id longer than 250 bytes gives way to the file's name here, but it is still written whole
    // as the ProducerGranuleId further down.
    record.text("GranuleUR", facts.id.size() <= 250 ? facts.id : facts.file_name);
    record.raw("ProviderDates", "[{\"Date\":\"" + facts.production + "\",\"Type\":\"Create\"}]");
    {
        // The braces around this object and the ones below matter: a nested object closes when its
        // block ends, and it has to be closed before record gets its next key.
        JsonObject collection(record.key("CollectionReference"));
        collection.text("ShortName", facts.short_name);
        collection.text("Version", facts.version);
    }
    {
        JsonObject granule(record.key("DataGranule"));
        if (facts.has_file_size) {
            std::string &files = granule.key("ArchiveAndDistributionInformation");
            files += "[{\"Name\":";
            append_json_text(files, facts.file_name);
            files += ",\"SizeInBytes\":" + std::to_string(facts.file_size) + "}]";
        }
        const std::string_view flag = one_of(facts.day_night, {"Day", "Night", "Both", "Unspecified"});
        // DayNightFlag is always written, so a missing or unknown word becomes "Unspecified"
        // instead of dropping the field.
        granule.text("DayNightFlag", flag.empty() ? "Unspecified" : flag);
        granule.text("ProductionDateTime", facts.production);
        if (fits(facts.reprocessing_planned, 80))
            granule.text("ReprocessingPlanned", facts.reprocessing_planned);
        if (fits(facts.reprocessing_actual, 80))
            granule.text("ReprocessingActual", facts.reprocessing_actual);
        std::string &identifiers = granule.key("Identifiers");
        identifiers += "[{\"Identifier\":";
        append_json_text(identifiers, facts.id);
        // The array stays open after the first entry because the local version may follow; its
        // entry brings its own leading comma, and the bracket is closed after it either way.
        identifiers += ",\"IdentifierType\":\"ProducerGranuleId\"}";
        if (fits(facts.local_version, 1024)) {
            identifiers += ",{\"Identifier\":";
            append_json_text(identifiers, facts.local_version);
            identifiers += ",\"IdentifierType\":\"LocalVersionId\"}";
        }
        identifiers += ']';
    }
    if (fits(facts.pge_version, 50)) {
        JsonObject pge(record.key("PGEVersionClass"));
        pge.text("PGEVersion", facts.pge_version);
    }
    if (!facts.begin.empty() || !facts.single.empty()) {
        JsonObject temporal(record.key("TemporalExtent"));
        // A single time takes precedence: when it is present, begin and end are not written, so
        // the extent holds either a range or a single time and never both.
        if (facts.single.empty()) {
            JsonObject range(temporal.key("RangeDateTime"));
            range.text("BeginningDateTime", facts.begin);
            range.text("EndingDateTime", facts.end);
        } else {
            temporal.text("SingleDateTime", facts.single);
        }
    }
    append_spatial(record, facts.footprint);
    append_orbits(record, facts.orbits);
    if (facts.cloud_cover != nullptr)
        append_json_number(record.key("CloudCover"), facts.cloud_cover->text);
    append_tiles(record, facts);
    // Only a file that was named by a URL gets a link; for a local path the key is left out, as it
    // is for a URL over 1024 bytes.
    if (names_url(facts.file) && facts.file.size() <= 1024) {
        const bool direct = facts.file.substr(0, 5) == "s3://";
        std::string &urls = record.key("RelatedUrls");
        urls += "[{\"URL\":";
        append_json_text(urls, facts.file);
        urls += direct ? R"(,"Type":"GET DATA VIA DIRECT ACCESS")" : R"(,"Type":"GET DATA")";
        // Both spellings also close the entry and the array that were opened with the URL, so
        // nothing may be added to urls after this.
        urls += facts.hdf5 ? R"(,"MimeType":"application/x-hdf5"}])" : R"(,"MimeType":"application/x-hdf"}])";
    }
    append_parameters(record, facts.parameters);
    if (!facts.platforms.empty()) {
        std::string &list = record.key("Platforms");
        list += '[';
        for (std::size_t i = 0; i < facts.platforms.size(); ++i) {
            if (i > 0)
                list += ',';
            // platform writes into list and closes at the end of each pass, before the next comma
            // or the final bracket. The instruments string has to be complete before then.
            JsonObject platform(list);
            platform.text("ShortName", facts.platforms[i].platform);
            if (!facts.platforms[i].instruments.empty()) {
                std::string &instruments = platform.key("Instruments");
                instruments += '[';
                for (std::size_t j = 0; j < facts.platforms[i].instruments.size(); ++j) {
                    if (j > 0)
                        instruments += ',';
                    instruments += "{\"ShortName\":";
                    append_json_text(instruments, facts.platforms[i].instruments[j]);
                    instruments += '}';
                }
                instruments += ']';
            }
        }
        list += ']';
    }
    append_attributes(record, facts.attributes);
    std::vector<std::string_view> inputs;
    // Inputs are judged one by one: an empty or overlong name is dropped and the others stay,
    // unlike an attribute's values, which stand or fall together.
    for (const std::string_view input : facts.inputs)
        if (fits(input, 500))
            inputs.push_back(input);
    if (!inputs.empty())
        append_texts(record.key("InputGranules"), inputs);
    {
        JsonObject schema(record.key("MetadataSpecification"));
        schema.text("URL", umm_g_url);
        schema.text("Name", "UMM-G");
        schema.text("Version", "1.6.6");
    }
    return true;
}
