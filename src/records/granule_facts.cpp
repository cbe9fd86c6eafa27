// Reading a granule's facts from the ECS groups and objects that hold them
// (docs/records.md names each).
#include "records/granule_facts.h"

#include <algorithm>
#include <cmath>

#include "records/ecs_values.h"

namespace {

// The value under name in the whole index, without surrounding blanks. granule_facts takes an
// empty result as "not stated" and then tries its fallbacks.
std::string_view text_of(const EcsIndex &index, std::string_view name)
{
    return trimmed(scalar_text(index.value(name)));
}

// As text_of, but confined to one container's own statements, so that a repeated name such as
// PARAMETERNAME is read from the container in hand and not from another one.
std::string_view text_in(const OdlStatement &scope, std::string_view name)
{
    return trimmed(scalar_text(find_value(scope.statements, name)));
}

// The time of a DATE and a TIME, or of a DATETIME.
std::string time_of(const EcsIndex &index, std::string_view date, std::string_view time)
{
    std::string out;
    const std::string_view date_text = text_of(index, date);
    // A missing date gives an empty string at once, whatever the time says. A date that utc_time
    // refuses gives one too: out is cleared so that no half-written time gets through to callers,
    // who test only for empty.
    if (!date_text.empty() && !utc_time(date_text, text_of(index, time), out))
        out.clear();
    return out;
}

// Every element of a sequence, or the one value.
std::vector<const OdlValue *> elements(const OdlValue &value)
{
    std::vector<const OdlValue *> items;
    // The pointers lead into value itself, so the list must not outlive it. A lone value counts as
    // a list of one, which lets the callers loop without a case for it.
    if (value.kind == OdlValue::Sequence)
        for (const OdlValue &item : value.items)
            items.push_back(&item);
    else
        items.push_back(&value);
    return items;
}

// Every element of a sequence of numbers, or the one number.
bool numbers(const OdlValue *value, std::vector<GeoPoint> &points, bool longitudes)
{
    // Called twice for a ring, once for latitudes and once for longitudes, on the same points. The
    // call that finds points empty sets their number; once there are points, a list of another
    // length fails, since its numbers could not be paired. On failure points may be partly filled,
    // so the caller must drop the ring.
    if (value == nullptr)
        return false;
    const std::vector<const OdlValue *> items = elements(*value);
    if (points.empty())
        points.resize(items.size());
    if (points.size() != items.size())
        return false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        double number = 0;
        // Both tests are needed: the kind keeps out a quoted string even where its text would read
        // as a number.
        if (!as_number(items[i], number) || items[i]->kind != OdlValue::Number)
            return false;
        // Longitudes may run to 360, for texts that count eastward from Greenwich, so 190 passes
        // here as written and is not brought into -180..180. Latitudes stop at 90 either way.
        const bool in_range = longitudes ? number >= -180 && number <= 360 : number >= -90 && number <= 90;
        if (!in_range)
            return false;
        (longitudes ? points[i].lon : points[i].lat) = number;
        (longitudes ? points[i].lon_text : points[i].lat_text) = items[i]->text;
    }
    return true;
}

// The points in the order of GRINGPOINTSEQUENCENO, the number of each
// point's place (MISR's blocks' corners are not written in the ring's
// order); false, with why, where it is no order of them.
bool in_sequence(const OdlValue *sequence, std::vector<GeoPoint> &points, std::string &why)
{
    // Item i says where point i belongs: with (1, 2, 4, 3) the third point goes to the fourth
    // place and the fourth to the third. The points are rearranged in a copy, so a failure leaves
    // them as they were and sets only why.
    const std::vector<const OdlValue *> items = elements(*sequence);
    const std::size_t n = points.size();
    std::vector<GeoPoint> ordered(n);
    std::vector<bool> taken(n);
    const auto fail = [&](const std::string &found) {
        why = "a G-ring's GRINGPOINTSEQUENCENO holds " + found + ", where an order of its " + std::to_string(n) +
              " points (1 to " + std::to_string(n) + ", each once) was expected";
        return false;
    };
    if (items.size() != n)
        return fail(std::to_string(items.size()) + " numbers");
    for (std::size_t i = 0; i < n; ++i) {
        double number = 0;
        if (!as_number(items[i], number) || items[i]->kind != OdlValue::Number)
            return fail("\"" + std::string(trimmed(items[i]->text)) + "\"");
        // Range and wholeness are tested before the cast below, because 0 would wrap around when 1
        // is taken off and a fraction would be cut to a place it does not name.
        if (number < 1 || number > double(n) || number != std::floor(number))
            return fail(std::string(items[i]->text));
        const std::size_t place = std::size_t(number) - 1;
        // With exactly n numbers, each whole and within 1 to n, refusing a repeat is enough to
        // prove that every place is filled; no search for gaps is needed afterwards.
        if (taken[place])
            return fail(std::string(items[i]->text) + " twice");
        taken[place] = true;
        ordered[place] = points[i];
    }
    points = std::move(ordered);
    return true;
}

// Fails in two ways that footprint_of tells apart by why. Coordinates that are absent, out of
// range or unequal in number leave why alone, and only this ring is passed over; a wrong
// GRINGPOINTSEQUENCENO sets why, and the granule then gets no footprint at all.
bool ring_in(const std::vector<OdlStatement> &scope, GRing &ring, std::string &why)
{
    const OdlValue *lon = find_value(scope, "GRINGPOINTLONGITUDE");
    const OdlValue *lat = find_value(scope, "GRINGPOINTLATITUDE");
    if (!numbers(lat, ring.points, false) || !numbers(lon, ring.points, true))
        return false;
    const OdlValue *sequence = find_value(scope, "GRINGPOINTSEQUENCENO");
    // A sequence that is absent or has an empty value means that the points are already in the
    // ring's order. The points must be read before this, since in_sequence moves them together
    // with their texts.
    if (sequence != nullptr && sequence->kind != OdlValue::Empty && !in_sequence(sequence, ring.points, why))
        return false;
    const std::string_view flag = trimmed(scalar_text(find_value(scope, "EXCLUSIONGRINGFLAG")));
    ring.exclusion = flag == "Y" || flag == "y";
    return true;
}

// Reads one side of the bounding rectangle. text is set only on success, while number may have
// been written even on failure, so the caller must go by the result. A quoted number is refused,
// as it is for rings.
bool coordinate(const EcsIndex &index, std::string_view name, double low, double high, double &number,
                std::string_view &text)
{
    const OdlValue *value = index.value(name);
    if (!as_number(value, number) || value->kind != OdlValue::Number || number < low || number > high)
        return false;
    text = value->text;
    return true;
}

// Rings come from the GPOLYGONCONTAINERs, or from the GPOLYGON groups where no container gave one.
// The two are not mixed, so a ring found by both routes is not taken twice. why must be empty on
// entry, because any text in it afterwards is taken as a failure.
Footprint footprint_of(const EcsIndex &index, std::string &why)
{
    std::vector<GRing> rings;
    for (const OdlStatement *container : index.all("GPOLYGONCONTAINER")) {
        GRing ring;
        if (ring_in(container->statements, ring, why))
            rings.push_back(std::move(ring));
    }
    if (rings.empty()) {
        for (const OdlStatement *group : index.all("GPOLYGON")) {
            GRing ring;
            if (ring_in(group->statements, ring, why))
                rings.push_back(std::move(ring));
        }
    }
    // One ring in a wrong order spoils the whole footprint, even where other rings were good or a
    // rectangle is stated: the result has the kind None, and the reason goes back in why.
    if (!why.empty())
        return Footprint();
    BoundingBox box;
    // All four sides must be there and in range, and south must not lie above north. West greater
    // than east is let through on purpose, since that is how a rectangle across the antimeridian
    // is written: 170 to -170 is 20 degrees wide.
    const bool has_rectangle =
        coordinate(index, "WESTBOUNDINGCOORDINATE", -180, 180, box.south_west.lon, box.south_west.lon_text) &&
        coordinate(index, "SOUTHBOUNDINGCOORDINATE", -90, 90, box.south_west.lat, box.south_west.lat_text) &&
        coordinate(index, "EASTBOUNDINGCOORDINATE", -180, 180, box.north_east.lon, box.north_east.lon_text) &&
        coordinate(index, "NORTHBOUNDINGCOORDINATE", -90, 90, box.north_east.lat, box.north_east.lat_text) &&
        box.south_west.lat <= box.north_east.lat;
    return make_footprint(rings, has_rectangle, box);
}

// Keeps the order of first appearance and drops empty names, so callers can pass a missing value
// without testing it. Names are compared by their text, case included.
void add_once(std::vector<std::string_view> &names, std::string_view name)
{
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
}

// Containers that name the same platform are merged: two for Terra, one with MODIS and one with
// CERES, give one platform with two instruments. A platform without instrument or sensor stays,
// with an empty list.
void platforms_of(const EcsIndex &index, GranuleFacts &facts)
{
    for (const OdlStatement *container : index.all("ASSOCIATEDPLATFORMINSTRUMENTSENSORCONTAINER")) {
        const std::string_view platform = text_in(*container, "ASSOCIATEDPLATFORMSHORTNAME");
        if (platform.empty())
            continue;
        auto found = std::find_if(facts.platforms.begin(), facts.platforms.end(),
                                  [&](const PlatformInstruments &p) { return p.platform == platform; });
        if (found == facts.platforms.end()) {
            facts.platforms.push_back({platform, {}});
            // Adding an element may move the vector's storage, so the iterator is taken anew
            // instead of using the old end.
            found = facts.platforms.end() - 1;
        }
        const std::string_view instrument = text_in(*container, "ASSOCIATEDINSTRUMENTSHORTNAME");
        // The sensor's name stands in only where the container names no instrument; where both are
        // given the sensor is left out.
        add_once(found->instruments,
                 instrument.empty() ? text_in(*container, "ASSOCIATEDSENSORSHORTNAME") : instrument);
    }
}

// The order here is the order of each parameter's quality list. cloud_cover_of searches that list,
// so QAPERCENTCLOUDCOVER has to stay among these names for a granule to have a cloud cover.
constexpr std::string_view quality_names[] = {
    "AUTOMATICQUALITYFLAG",   "AUTOMATICQUALITYFLAGEXPLANATION",   "OPERATIONALQUALITYFLAG",
    "OPERATIONALQUALITYFLAGEXPLANATION", "SCIENCEQUALITYFLAG", "SCIENCEQUALITYFLAGEXPLANATION",
    "QAPERCENTMISSINGDATA",   "QAPERCENTOUTOFBOUNDSDATA",          "QAPERCENTINTERPOLATEDDATA",
    "QAPERCENTCLOUDCOVER"};

void parameters_of(const EcsIndex &index, GranuleFacts &facts)
{
    for (const OdlStatement *container : index.all("MEASUREDPARAMETERCONTAINER")) {
        MeasuredParameter parameter{text_in(*container, "PARAMETERNAME"), {}};
        // The first container of a name wins; a later one of the same name is passed over whole,
        // with its quality values.
        if (parameter.name.empty() ||
            std::any_of(facts.parameters.begin(), facts.parameters.end(),
                        [&](const MeasuredParameter &p) { return p.name == parameter.name; }))
            continue;
        for (const std::string_view name : quality_names)
            if (const OdlValue *value = find_value(container->statements, name))
                if (value->kind != OdlValue::Empty)
                    parameter.quality.push_back({name, value});
        facts.parameters.push_back(std::move(parameter));
    }
}

// One cloud cover for the granule, or none: parameters that state
// different ones (a grid each, as MOD29E1D's north and south) give none.
void cloud_cover_of(GranuleFacts &facts)
{
    double first = 0;
    for (const MeasuredParameter &parameter : facts.parameters)
        for (const NamedValue &item : parameter.quality) {
            double percent = 0;
            if (item.name != "QAPERCENTCLOUDCOVER")
                continue;
            // Values are compared as numbers, not as texts, so 20 and 20.0 agree and the first
            // one's value is kept. One that is no number or lies outside 0 to 100 ends the search
            // with null, even after a good one, as a differing number does. first has a meaning
            // only while cloud_cover is set.
            if (item.value->kind != OdlValue::Number || !as_number(item.value, percent) || percent < 0 ||
                percent > 100 || (facts.cloud_cover != nullptr && percent != first)) {
                facts.cloud_cover = nullptr;
                return;
            }
            if (facts.cloud_cover == nullptr) {
                facts.cloud_cover = item.value;
                first = percent;
            }
        }
}

// A PSA whose value is an integer (MODIS writes its tile numbers as the
// strings "14" and "17").
const OdlValue *whole_attribute(const GranuleFacts &facts, std::string_view name)
{
    for (const NamedValue &attribute : facts.attributes) {
        double number = 0;
        // The first attribute of this name decides, and there is no test of kind, so a quoted "14"
        // counts as well as a bare 14. The limits accept 0 to 999: "14.5" or "-1" gives null. What
        // is returned is the text's own value, not the number read from it.
        if (attribute.name == name)
            return as_number(attribute.value, number) && number >= 0 && number < 1000 && number == std::floor(number)
                       ? attribute.value
                       : nullptr;
    }
    return nullptr;
}

void attributes_of(const EcsIndex &index, GranuleFacts &facts)
{
    for (const OdlStatement *container : index.all("ADDITIONALATTRIBUTESCONTAINER")) {
        const std::string_view name = text_in(*container, "ADDITIONALATTRIBUTENAME");
        const OdlValue *value = find_value(container->statements, "PARAMETERVALUE");
        // An attribute needs both its name and a PARAMETERVALUE statement. Where a name comes
        // again, the test below keeps the first value.
        if (name.empty() || value == nullptr)
            continue;
        if (std::none_of(facts.attributes.begin(), facts.attributes.end(),
                         [&](const NamedValue &a) { return a.name == name; }))
            facts.attributes.push_back({name, value});
    }
}

void inputs_of(const EcsIndex &index, GranuleFacts &facts)
{
    const OdlValue *value = index.value("INPUTPOINTER");
    if (value == nullptr)
        return;
    // INPUTPOINTER may be a list in either bracket form or a single string; add_once drops repeats
    // and blanks in both cases.
    if (value->kind == OdlValue::Sequence || value->kind == OdlValue::Set)
        for (const OdlValue &item : value->items)
            add_once(facts.inputs, trimmed(scalar_text(&item)));
    else
        add_once(facts.inputs, trimmed(scalar_text(value)));
}

// Each container gives one orbit, in the text's order, even where it holds none of the names; what
// it lacks stays null, or empty for the crossing. The pointers lead into the parsed text.
void orbits_of(const EcsIndex &index, GranuleFacts &facts)
{
    for (const OdlStatement *container : index.all("ORBITCALCULATEDSPATIALDOMAINCONTAINER")) {
        Orbit orbit;
        orbit.number = find_value(container->statements, "ORBITNUMBER");
        orbit.start = find_value(container->statements, "STARTORBITNUMBER");
        orbit.stop = find_value(container->statements, "STOPORBITNUMBER");
        orbit.longitude = find_value(container->statements, "EQUATORCROSSINGLONGITUDE");
        const std::string_view date = text_in(*container, "EQUATORCROSSINGDATE");
        // Without a date no time is tried, and one that utc_time refuses is cleared, so a crossing
        // is either a whole time or empty.
        if (!date.empty() && !utc_time(date, text_in(*container, "EQUATORCROSSINGTIME"), orbit.crossing))
            orbit.crossing.clear();
        facts.orbits.push_back(std::move(orbit));
    }
}

} // namespace

GranuleFacts granule_facts(const EcsIndex &index, std::string_view file, bool has_size, std::uint64_t size,
                           const OdlDocument *structure)
{
    // The members that hold views or OdlValue pointers refer to the index's text and to the
    // characters of file, so both must outlive the result. has_metadata_text, local and hdf5 are
    // not set here and keep their defaults.
    GranuleFacts facts;
    facts.file = file;
    // Both separators count on every platform: "data/a.hdf" and "data\a.hdf" each give "a.hdf". A
    // name without either is taken whole.
    const std::size_t slash = file.find_last_of("/\\");
    facts.file_name = slash == std::string_view::npos ? file : file.substr(slash + 1);
    facts.file_size = size;
    facts.has_file_size = has_size;
    facts.id = text_of(index, "LOCALGRANULEID");
    if (facts.id.empty())
        facts.id = facts.file_name;
    facts.short_name = text_of(index, "SHORTNAME");
    // TRMM's names where ECS's are missing: ProductVersion, GenerationDate.
    facts.version_value = index.value("VERSIONID");
    // version_value and version must come from the same statement, so the choice is made on the
    // value and the text is derived from it. An empty VERSIONID counts as a missing one.
    if (facts.version_value == nullptr || scalar_text(facts.version_value).empty())
        facts.version_value = index.value("PRODUCTVERSION");
    facts.version = trimmed(scalar_text(facts.version_value));
    facts.local_version = text_of(index, "LOCALVERSIONID");
    facts.day_night = text_of(index, "DAYNIGHTFLAG");
    facts.pge_version = text_of(index, "PGEVERSION");
    facts.long_name = text_of(index, "LONGNAME");
    facts.processing_center = text_of(index, "PROCESSINGCENTER");
    facts.archive_center = text_of(index, "ARCHIVECENTER");
    facts.size_mb = index.value("SIZEMBECSDATAGRANULE");
    facts.reprocessing_planned = text_of(index, "REPROCESSINGPLANNED");
    facts.reprocessing_actual = text_of(index, "REPROCESSINGACTUAL");
    facts.begin = time_of(index, "RANGEBEGINNINGDATE", "RANGEBEGINNINGTIME");
    facts.end = time_of(index, "RANGEENDINGDATE", "RANGEENDINGTIME");
    // A range needs both ends; one alone is a single time, as a calendar date is.
    if (facts.begin.empty() || facts.end.empty()) {
        // The beginning is preferred, then the end, then CALENDARDATE with TIMEOFDAY. Both ends
        // are cleared afterwards, so the facts never hold a range and a single time together; all
        // three are empty where nothing could be read.
        facts.single = !facts.begin.empty() ? facts.begin : !facts.end.empty() ? facts.end
                                                                                : time_of(index, "CALENDARDATE", "TIMEOFDAY");
        facts.begin.clear();
        facts.end.clear();
    }
    std::string_view production = text_of(index, "PRODUCTIONDATETIME");
    if (production.empty())
        production = text_of(index, "GENERATIONDATE");
    // Cleared on failure for the same reason as in time_of: readers take any text here as a valid
    // time.
    if (!production.empty() && !utc_time(production, facts.production))
        facts.production.clear();
    platforms_of(index, facts);
    parameters_of(index, facts);
    attributes_of(index, facts);
    inputs_of(index, facts);
    orbits_of(index, facts);
    // Has to follow parameters_of, whose quality lists it reads, just as the tile numbers below
    // need the attributes that attributes_of collected.
    cloud_cover_of(facts);
    facts.tile_h = whole_attribute(facts, "HORIZONTALTILENUMBER");
    facts.tile_v = whole_attribute(facts, "VERTICALTILENUMBER");
    // Half a tile number places nothing, so one that is missing or unfit takes the other with it,
    // and a test of either is enough.
    if (facts.tile_h == nullptr || facts.tile_v == nullptr)
        facts.tile_h = facts.tile_v = nullptr;
    if (structure != nullptr)
        facts.grids = grids_of(*structure);
    // footprint_error is passed as why: it is still empty here, as footprint_of needs, and it is
    // filled only when a ring's order is wrong.
    facts.footprint = footprint_of(index, facts.footprint_error);
    return facts;
}
