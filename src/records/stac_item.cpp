// The STAC Item of a granule: its id, footprint, time, platform and
// instruments, and the ECS facts under the "ecs:" prefix; assets for the
// granule and, where it is beside it, its metadata text.
#include "records/records.h"

#include <algorithm>
#include <cctype>

#include "records/json_object.h"

namespace {

// The FILE as an asset's link: a URL (any scheme://, s3:// too) as it was
// given; a path as a relative URI reference, bytes outside the unreserved
// set and the path's own characters percent-encoded.
std::string href(std::string_view file)
{
    const std::size_t scheme = file.find("://");
    const auto scheme_byte = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; };
    if (scheme != std::string_view::npos && scheme > 0 && std::isalpha(static_cast<unsigned char>(file[0])) &&
        std::all_of(file.begin(), file.begin() + std::ptrdiff_t(scheme), scheme_byte))
        return std::string(file);
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : file) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
    return out;
}

} // namespace

std::string metadata_text_name(std::string_view granule)
{
    const std::string_view suffix = ".hdf";
    if (granule.size() > suffix.size() && granule.substr(granule.size() - suffix.size()) == suffix)
        granule.remove_suffix(suffix.size());
    return std::string(granule) + ".met";
}

bool append_stac_item(std::string &out, const GranuleFacts &facts, std::string &why)
{
    if (facts.begin.empty() && facts.single.empty()) {
        why = "no time range in the metadata, which a STAC Item needs";
        return false;
    }
    if (!facts.footprint_error.empty()) {
        why = facts.footprint_error;
        return false;
    }
    JsonObject item(out);
    item.text("type", "Feature");
    item.text("stac_version", "1.0.0");
    item.raw("stac_extensions", "[]");
    item.text("id", facts.id);
    if (facts.footprint.kind == Footprint::None) {
        item.raw("geometry", "null");
    } else {
        append_geometry(item.key("geometry"), facts.footprint);
        append_bbox(item.key("bbox"), facts.footprint);
    }
    {
        JsonObject properties(item.key("properties"));
        if (facts.single.empty()) {
            properties.raw("datetime", "null");
            properties.text("start_datetime", facts.begin);
            properties.text("end_datetime", facts.end);
        } else {
            properties.text("datetime", facts.single);
        }
        properties.text_if("created", facts.production);
        if (!facts.platforms.empty()) {
            properties.text("platform", facts.platforms.front().platform);
            std::vector<std::string_view> instruments;
            for (const PlatformInstruments &platform : facts.platforms)
                instruments.insert(instruments.end(), platform.instruments.begin(), platform.instruments.end());
            append_texts(properties.key("instruments"), instruments);
        }
        properties.text_if("ecs:short_name", facts.short_name);
        properties.text_if("ecs:version_id", facts.version);
        properties.text_if("ecs:local_granule_id", facts.id);
        properties.text_if("ecs:local_version_id", facts.local_version);
        properties.text_if("ecs:day_night_flag", facts.day_night);
        properties.text_if("ecs:pge_version", facts.pge_version);
        properties.text("ecs:footprint", footprint_kind_name(facts.footprint.kind));
        if (!facts.attributes.empty()) {
            JsonObject attributes(properties.key("ecs:additional_attributes"));
            for (const NamedValue &attribute : facts.attributes)
                append_json_value(attributes.key(attribute.name), *attribute.value);
        }
        if (!facts.parameters.empty()) {
            JsonObject parameters(properties.key("ecs:measured_parameters"));
            for (const MeasuredParameter &parameter : facts.parameters) {
                JsonObject quality(parameters.key(parameter.name));
                for (const NamedValue &flag : parameter.quality)
                    append_json_value(quality.key(flag.name), *flag.value);
            }
        }
        if (!facts.inputs.empty())
            append_texts(properties.key("ecs:input_granules"), facts.inputs);
    }
    item.raw("links", "[]");
    JsonObject assets(item.key("assets"));
    {
        JsonObject data(assets.key("data"));
        data.text("href", href(facts.file));
        data.text("title", facts.file_name);
        data.text("type", "application/x-hdf");
        data.raw("roles", "[\"data\"]");
    }
    if (facts.has_metadata_text) {
        JsonObject metadata(assets.key("metadata"));
        metadata.text("href", href(metadata_text_name(facts.file)));
        metadata.text("title", "ECS metadata text (hdfmdx)");
        metadata.text("type", "text/plain");
        metadata.raw("roles", "[\"metadata\"]");
    }
    return true;
}
