// What the records say of a granule, read once from its ECS metadata: its
// identifiers, times, platforms, parameters, attributes, inputs, orbits and
// footprint. Views into the parsed texts, which outlive it.
#ifndef HDFMDX_GRANULE_FACTS_H
#define HDFMDX_GRANULE_FACTS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "odl/odl_parser.h"
#include "records/ecs_index.h"
#include "records/footprint.h"
#include "records/grids.h"

struct NamedValue {
    std::string_view name;
    const OdlValue *value;
};

struct MeasuredParameter {
    std::string_view name;
    std::vector<NamedValue> quality; // the container's QA flags, explanations and statistics
};

struct PlatformInstruments {
    std::string_view platform;
    std::vector<std::string_view> instruments; // instruments and sensors, each once
};

struct Orbit {
    const OdlValue *number = nullptr, *start = nullptr, *stop = nullptr, *longitude = nullptr;
    std::string crossing; // the equator crossing's time, RFC 3339
};

struct GranuleFacts {
    std::string_view file;       // the FILE as given
    std::string_view file_name;  // its last component
    std::uint64_t file_size = 0; // 0 where it is not a file read here
    bool has_file_size = false;
    bool has_metadata_text = false; // the FILE's .met (metadata_text_name) is beside it, not empty
    std::string_view id;         // LOCALGRANULEID, else the file's name
    std::string_view short_name, version, local_version, day_night, pge_version;
    std::string_view long_name, processing_center, archive_center; // the collection's title, its providers
    const OdlValue *version_value = nullptr;
    const OdlValue *size_mb = nullptr;
    std::string begin, end, single, production; // RFC 3339 UTC; begin and end both, or single
    std::string_view reprocessing_planned, reprocessing_actual;
    std::vector<PlatformInstruments> platforms;
    std::vector<NamedValue> attributes; // the PSAs, each name once
    std::vector<MeasuredParameter> parameters;
    std::vector<std::string_view> inputs; // trimmed
    std::vector<Orbit> orbits;
    // QAPERCENTCLOUDCOVER where the measured parameters state one value
    // (0 to 100) or several that are the same number; null otherwise.
    const OdlValue *cloud_cover = nullptr;
    // The MODIS tile's HORIZONTALTILENUMBER and VERTICALTILENUMBER (PSAs
    // of integers), where both are.
    const OdlValue *tile_h = nullptr, *tile_v = nullptr;
    std::vector<Grid> grids; // StructMetadata's, where it was read
    bool local = false;      // the FILE is a file read here, which GDAL can open by its name
    bool hdf5 = false;       // an HDF5 file (HDF-EOS5): application/x-hdf5, its grids not named as HDF4's
    Footprint footprint;
    std::string footprint_error; // why the text's G-rings make no footprint, where they are wrong
};

// size: the FILE's bytes, where it is a file (has_size); structure: its
// StructMetadata, where it has one.
GranuleFacts granule_facts(const EcsIndex &index, std::string_view file, bool has_size, std::uint64_t size,
                           const OdlDocument *structure = nullptr);

#endif
