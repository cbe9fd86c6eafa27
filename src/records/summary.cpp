// The summary of a granule: one flat object, a column a member, for data
// frames, DuckDB and CSV; the footprint as a GeoJSON text, the PSAs as
// "psa:NAME" members. Each member has one JSON type whatever the granule
// (docs/records.md): texts are strings, a version and a PSA's value too,
// whether the text writes them as numbers or as words.
#include "records/records.h"

#include "records/json_object.h"

namespace {

std::string joined(const std::vector<PlatformInstruments> &platforms, bool instruments)
{
    std::string out;
    for (const PlatformInstruments &platform : platforms) {
        if (!instruments) {
            out += out.empty() ? "" : ",";
            out += platform.platform;
            continue;
        }
        for (const std::string_view instrument : platform.instruments) {
            bool seen = false;
            for (std::size_t at = 0; !seen && (at = out.find(instrument, at)) != std::string::npos; at += 1)
                seen = (at == 0 || out[at - 1] == ',') &&
                       (at + instrument.size() == out.size() || out[at + instrument.size()] == ',');
            if (seen)
                continue;
            out += out.empty() ? "" : ",";
            out += instrument;
        }
    }
    return out;
}

// A value as the text writes it, several values joined by commas.
void append_text_of(std::string &out, const OdlValue &value)
{
    if (value.kind != OdlValue::Sequence && value.kind != OdlValue::Set) {
        out += value.text;
        return;
    }
    for (std::size_t at = 0; at < value.items.size(); ++at) {
        out += at == 0 ? "" : ",";
        append_text_of(out, value.items[at]);
    }
}

} // namespace

bool append_summary(std::string &out, const GranuleFacts &facts, std::string &why)
{
    if (!facts.footprint_error.empty()) {
        why = facts.footprint_error;
        return false;
    }
    JsonObject row(out);
    row.text("file", facts.file);
    row.text("id", facts.id);
    row.text_if("short_name", facts.short_name);
    row.text_if("version", facts.version);
    if (facts.single.empty()) {
        row.text_if("begin", facts.begin);
        row.text_if("end", facts.end);
    } else {
        row.text("begin", facts.single);
        row.text("end", facts.single);
    }
    row.text("footprint_kind", footprint_kind_name(facts.footprint.kind));
    if (facts.footprint.kind != Footprint::None) {
        const BoundingBox &box = facts.footprint.bbox;
        append_coordinate(row.key("west"), box.south_west.lon, box.south_west.lon_text);
        append_coordinate(row.key("south"), box.south_west.lat, box.south_west.lat_text);
        append_coordinate(row.key("east"), box.north_east.lon, box.north_east.lon_text);
        append_coordinate(row.key("north"), box.north_east.lat, box.north_east.lat_text);
        std::string geometry;
        append_geometry(geometry, facts.footprint);
        row.text("footprint", geometry);
    }
    row.text_if("day_night", facts.day_night);
    row.text_if("production", facts.production);
    row.text_if("platform", joined(facts.platforms, false));
    row.text_if("instrument", joined(facts.platforms, true));
    row.text_if("pge_version", facts.pge_version);
    if (facts.has_file_size)
        row.raw("file_size", std::to_string(facts.file_size));
    if (!facts.inputs.empty())
        append_texts(row.key("inputs"), facts.inputs);
    for (const NamedValue &attribute : facts.attributes) {
        std::string value;
        append_text_of(value, *attribute.value);
        row.text("psa:" + std::string(attribute.name), value);
    }
    return true;
}
