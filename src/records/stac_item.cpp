// The STAC Item of a granule: its id, collection, footprint, time,
// platforms and instruments, cloud cover, and the ECS facts under the
// "ecs:" prefix; assets for the granule (with its size) and, where it is
// beside it, its metadata text.
#include "records/records.h"

#include <algorithm>
#include <cctype>

#include "records/ecs_index.h"
#include "records/json_object.h"

namespace {

// The FILE as an asset's link: a URL (any scheme://, s3:// too) as it was
// given; a path as a relative URI reference, percent-encoded but for its
// slashes.
std::string href(std::string_view file)
{
    // A URL is not encoded again, since a %20 already in it would turn into %2520.
    return names_url(file) ? std::string(file) : percent_encoded(file, true);
}

// GDAL's name of a grid's data field, which GDAL, rasterio and the tools
// on them open as that field: for a path without blanks, quotes or
// colons in the grid's or the field's name, which would make it none.
// HDF-EOS5 writes a field as the dataset /HDFEOS/GRIDS/GRID/Data
// Fields/FIELD, which GDAL's HDF5 driver names with each blank an
// underscore: there a blank in a name is taken, an underscore beside one
// is not (two names would be one).
std::string gdal_field_name(std::string_view file, const Grid &grid, std::string_view field, bool hdf5)
{
    // True for a text that is not empty and has none of the refused bytes; an empty name cannot be
    // part of a GDAL name.
    const auto plain = [](std::string_view text, std::string_view refused) {
        return !text.empty() && text.find_first_of(refused) == std::string_view::npos;
    };
    // The length is given because the list ends in a NUL byte, at which a view made from the bare
    // literal would stop. The same holds for the seven bytes refused in HDF5 names below.
    if (!plain(file, std::string_view(" \t\r\n\"\0", 6)))
        return {};
    // In the HDF4 form colons separate the parts, as in HDF4_EOS:EOS_GRID:"a.hdf":Grid:Field, so a
    // colon within a name would shift them.
    if (!hdf5) {
        if (!plain(grid.name, ":\" \t") || !plain(field, ":\" \t"))
            return {};
        return "HDF4_EOS:EOS_GRID:\"" + std::string(file) + "\":" + std::string(grid.name) + ":" + std::string(field);
    }
    // Turns blanks into underscores, so Band 1 becomes Band_1. A name with both, such as A B_1, is
    // refused, because A B 1 would be spelled the same. A slash is refused too, since it separates
    // the groups of the path.
    const auto gdal_spelling = [&](std::string_view name, std::string &spelled) {
        if (!plain(name, std::string_view(":\"/\t\r\n\0", 7)) ||
            (name.find(' ') != std::string_view::npos && name.find('_') != std::string_view::npos))
            return false;
        spelled.assign(name);
        std::replace(spelled.begin(), spelled.end(), ' ', '_');
        return true;
    };
    std::string grid_name, field_name;
    if (!gdal_spelling(grid.name, grid_name) || !gdal_spelling(field, field_name))
        return {};
    // The group Data Fields is itself spelled with an underscore here, by the same rule as the
    // names.
    return "HDF5:\"" + std::string(file) + "\"://HDFEOS/GRIDS/" + grid_name + "/Data_Fields/" + field_name;
}

// The field assets of the granule's placed grids: each field's name its
// key, or GRID/FIELD where two grids have a field of that name.
struct FieldAsset {
    std::string key, href;
    std::string_view title;
    // Points into facts.grids, as title views its text, so the assets must not outlive the facts.
    // append_stac_item also compares this pointer to see where the next grid begins.
    const Grid *grid;
};

// Lists the fields grid by grid, so those of one grid stay next to each other, which
// append_stac_item relies on. Fields whose grid is not placed, or whose names GDAL could not open,
// are left out.
std::vector<FieldAsset> field_assets(const GranuleFacts &facts)
{
    std::vector<FieldAsset> assets;
    // The names are built around a file path, so a FILE given as a URL gets no field assets.
    if (!facts.local || names_url(facts.file))
        return assets;
    // Says whether the bare field name would be ambiguous as a key. Grids that are not placed
    // count too, so a key does not depend on which grids could be placed. The names data and
    // metadata are taken by the granule's own assets. A field NDVI in grids G1 and G2 gets the
    // keys G1/NDVI and G2/NDVI.
    const auto in_two_grids = [&](std::string_view field) {
        int grids = 0;
        for (const Grid &grid : facts.grids)
            grids += std::find(grid.fields.begin(), grid.fields.end(), field) != grid.fields.end();
        return grids > 1 || field == "data" || field == "metadata";
    };
    for (const Grid &grid : facts.grids) {
        if (!grid.placed)
            continue;
        for (const std::string_view field : grid.fields) {
            std::string href = gdal_field_name(facts.file, grid, field, facts.hdf5);
            if (href.empty())
                continue;
            std::string key =
                in_two_grids(field) ? std::string(grid.name) + "/" + std::string(field) : std::string(field);
            assets.push_back({std::move(key), std::move(href), field, &grid});
        }
    }
    return assets;
}

void append_numbers(std::string &out, const double *numbers, std::size_t count)
{
    out += '[';
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            out += ',';
        // The empty text stands for a number that has no spelling of its own in the metadata.
        append_coordinate(out, numbers[i], {});
    }
    out += ']';
}

// Each of these is listed in an Item's stac_extensions only when the Item carries members of that
// extension.
constexpr std::string_view eo_extension = "https://stac-extensions.github.io/eo/v1.1.0/schema.json";
constexpr std::string_view file_extension = "https://stac-extensions.github.io/file/v2.1.0/schema.json";
constexpr std::string_view projection_extension = "https://stac-extensions.github.io/projection/v1.1.0/schema.json";

} // namespace

std::string percent_encoded(std::string_view text, bool keep_slashes)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // Where char is signed, a byte above 127 would be negative and the shift below would index
        // outside the table.
        const unsigned char byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~' || (c == '/' && keep_slashes)) {
            out += c;
        } else {
            // The high four bits come first: a blank, 0x20, gives %20, and the two UTF-8 bytes C3
            // A9 give %C3%A9.
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
    return out;
}

bool names_url(std::string_view file)
{
    const std::size_t scheme = file.find("://");
    const auto scheme_byte = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; };
    // The npos and zero tests come first, because the later ones read file[0] and use scheme as a
    // length.
    return scheme != std::string_view::npos && scheme > 0 && std::isalpha(static_cast<unsigned char>(file[0])) &&
           std::all_of(file.begin(), file.begin() + std::ptrdiff_t(scheme), scheme_byte);
}

std::string collection_id(const GranuleFacts &facts)
{
    if (facts.short_name.empty())
        return {};
    std::string id(facts.short_name);
    const std::string_view version = facts.version;
    // Placeholder versions are treated as missing, so ABC with version 6 gives ABC_6 and ABC with
    // NA gives plain ABC. StacCollections groups granules by this id, so changing the rule
    // regroups them.
    if (!version.empty() && !same_name(version, "Not provided") && !same_name(version, "NA") &&
        !same_name(version, "Not applicable"))
        id.append("_").append(version);
    return id;
}

std::string metadata_text_name(std::string_view granule)
{
    const std::string_view suffix = ".hdf";
    // The name must be longer than the suffix, so a file called just .hdf becomes .hdf.met. The
    // match is exact: a.HDF gives a.HDF.met and a.h5 gives a.h5.met.
    if (granule.size() > suffix.size() && granule.substr(granule.size() - suffix.size()) == suffix)
        granule.remove_suffix(suffix.size());
    return std::string(granule) + ".met";
}

bool append_stac_item(std::string &out, const GranuleFacts &facts, std::string &why)
{
    // Both refusals come before the first byte is written, so out is unchanged when the result is
    // false.
    if (facts.begin.empty() && facts.single.empty()) {
        why = "no time range in the metadata, which a STAC Item needs";
        return false;
    }
    if (!facts.footprint_error.empty()) {
        why = facts.footprint_error;
        return false;
    }
    // The list of extensions stands near the top of the Item, so what the later members will need
    // is settled first. Each condition here must match the one under which the members are written
    // below.
    std::vector<std::string_view> extensions;
    if (facts.cloud_cover != nullptr)
        extensions.push_back(eo_extension);
    if (facts.has_file_size)
        extensions.push_back(file_extension);
    // Worked out before the Item is opened, because the projection extension is listed only if at
    // least one field asset results.
    const std::vector<FieldAsset> fields = field_assets(facts);
    if (!fields.empty())
        extensions.push_back(projection_extension);
    const std::string collection = collection_id(facts);
    // Nothing after this point fails. The Item's closing brace is written when this object is
    // destroyed on return, and no line break is added.
    JsonObject item(out);
    item.text("type", "Feature");
    item.text("stac_version", "1.0.0");
    append_texts(item.key("stac_extensions"), extensions);
    item.text("id", facts.id);
    item.text_if("collection", collection);
    // STAC asks for a bbox only where the geometry is not null, so both are written or the bbox is
    // left out.
    if (facts.footprint.kind == Footprint::None) {
        item.raw("geometry", "null");
    } else {
        append_geometry(item.key("geometry"), facts.footprint);
        append_bbox(item.key("bbox"), facts.footprint);
    }
    {
        JsonObject properties(item.key("properties"));
        // STAC allows a null datetime only together with a start and an end; a single time needs
        // neither.
        if (facts.single.empty()) {
            properties.raw("datetime", "null");
            properties.text("start_datetime", facts.begin);
            properties.text("end_datetime", facts.end);
        } else {
            properties.text("datetime", facts.single);
        }
        properties.text_if("created", facts.production);
        if (!facts.platforms.empty()) {
            // STAC's platform is one name: the first; every one, where
            // there are several (Terra and Aqua), under ecs:platforms.
            properties.text("platform", facts.platforms.front().platform);
            // Instruments are merged over the platforms, each name once and in the order first
            // met, since two platforms can carry the same one.
            std::vector<std::string_view> platforms, instruments;
            for (const PlatformInstruments &platform : facts.platforms) {
                platforms.push_back(platform.platform);
                for (const std::string_view instrument : platform.instruments)
                    if (std::find(instruments.begin(), instruments.end(), instrument) == instruments.end())
                        instruments.push_back(instrument);
            }
            if (platforms.size() > 1)
                append_texts(properties.key("ecs:platforms"), platforms);
            append_texts(properties.key("instruments"), instruments);
        }
        if (facts.cloud_cover != nullptr)
            append_json_number(properties.key("eo:cloud_cover"), facts.cloud_cover->text);
        properties.text_if("ecs:short_name", facts.short_name);
        properties.text_if("ecs:version_id", facts.version);
        properties.text_if("ecs:local_granule_id", facts.id);
        properties.text_if("ecs:local_version_id", facts.local_version);
        properties.text_if("ecs:day_night_flag", facts.day_night);
        properties.text_if("ecs:pge_version", facts.pge_version);
        // Written even without a footprint, so a reader can tell how the geometry came about or
        // that there is none.
        properties.text("ecs:footprint", footprint_kind_name(facts.footprint.kind));
        if (!facts.attributes.empty()) {
            JsonObject attributes(properties.key("ecs:additional_attributes"));
            for (const NamedValue &attribute : facts.attributes)
                append_json_value(attributes.key(attribute.name), *attribute.value);
        }
        if (!facts.parameters.empty()) {
            JsonObject parameters(properties.key("ecs:measured_parameters"));
            for (const MeasuredParameter &parameter : facts.parameters) {
                // Opened and closed within one pass of the loop, so a parameter without quality
                // flags gives an empty object.
                JsonObject quality(parameters.key(parameter.name));
                for (const NamedValue &flag : parameter.quality)
                    append_json_value(quality.key(flag.name), *flag.value);
            }
        }
        if (!facts.inputs.empty())
            append_texts(properties.key("ecs:input_granules"), facts.inputs);
    }
    // The link fits the layout StacCollections writes, where the Item lies one folder below its
    // Collection. Without a short name there is no Collection to point to.
    if (collection.empty())
        item.raw("links", "[]");
    else
        item.raw("links", R"([{"rel":"collection","href":"../collection.json","type":"application/json"}])");
    // Stays open to the end of the function and is destroyed before item, so the two closing
    // braces come in the right order.
    JsonObject assets(item.key("assets"));
    {
        JsonObject data(assets.key("data"));
        data.text("href", href(facts.file));
        data.text("title", facts.file_name);
        data.text("type", facts.hdf5 ? "application/x-hdf5" : "application/x-hdf");
        data.raw("roles", "[\"data\"]");
        if (facts.has_file_size)
            data.raw("file:size", std::to_string(facts.file_size));
    }
    if (facts.has_metadata_text) {
        JsonObject metadata(assets.key("metadata"));
        // The name is formed on the plain path and encoded afterwards: my data/a.hdf gives
        // my%20data/a.met.
        metadata.text("href", href(metadata_text_name(facts.file)));
        metadata.text("title", "ECS metadata text (hdfmdx)");
        metadata.text("type", "text/plain");
        metadata.raw("roles", "[\"metadata\"]");
    }
    // Each grid's members once, for every field of it.
    const Grid *grid = nullptr;
    std::string shape, transform, wkt2, epsg;
    for (const FieldAsset &field : fields) {
        // Comparing with the last grid is enough because field_assets keeps a grid's fields
        // together. The four strings are then reused, which spares building the WKT again for each
        // field.
        if (field.grid != grid) {
            grid = field.grid;
            // Rows come before columns, as proj:shape lists Y before X: 1200 rows of 2400 columns
            // give [1200,2400].
            shape = "[" + std::to_string(grid->rows) + "," + std::to_string(grid->columns) + "]";
            // The helpers append to their string, so what the previous grid left has to be cleared
            // first.
            transform.clear();
            append_numbers(transform, grid->transform, 6);
            wkt2.clear();
            append_json_text(wkt2, grid_wkt2(*grid));
            // Zero means that the CRS has no EPSG code; null says so in the Item, and proj:wkt2
            // still describes the CRS.
            epsg = grid->epsg == 0 ? "null" : std::to_string(grid->epsg);
        }
        JsonObject asset(assets.key(field.key));
        asset.text("href", field.href);
        asset.text("title", field.title);
        asset.text("type", facts.hdf5 ? "application/x-hdf5" : "application/x-hdf");
        asset.raw("roles", "[\"data\"]");
        // These four already hold finished JSON, the WKT with its quotes escaped, so they go in
        // raw; writing them as text would quote them a second time.
        asset.raw("proj:shape", shape);
        asset.raw("proj:transform", transform);
        asset.raw("proj:wkt2", wkt2);
        asset.raw("proj:epsg", epsg);
    }
    return true;
}
