// The damaged granules shared by the tests of damaged input.
#include "damages.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <random>

#include <hdf.h>

#include "run_tool.h"

FixtureGranule whole_granule()
{
    const std::string odl = "\nGROUP = INVENTORYMETADATA\n  OBJECT = LOCALGRANULEID\n    VALUE = \"G.hdf\"\n"
                            "  END_OBJECT = LOCALGRANULEID\nEND_GROUP = INVENTORYMETADATA\n\nEND\n";
    return {{text_attribute("HDFEOSVersion", "HDFEOS_V2.19"),
             text_attribute("StructMetadata.0", "GROUP=GridStructure\nEND_GROUP=GridStructure\nEND\n"),
             text_attribute("CoreMetadata.0", odl.substr(0, 40)), text_attribute("CoreMetadata.1", odl.substr(40)),
             text_attribute("CollectionMetadata.0", odl), text_attribute("ArchiveMetadata.0", odl),
             text_attribute("ArchiveMetadata.2", std::string(3000, 'a'))},
            {{"Band_1", DFNT_INT16, {32, 32}, {text_attribute("units", "K")}, true},
             {"Band_2", DFNT_FLOAT32, {16, 16}, {text_attribute("long_name", "Band 2")}, true}}};
}

std::vector<Damage> damages(unsigned overwrites, const std::string &kept_folder)
{
    std::vector<Damage> all;
    for (unsigned n = 0; n <= 64; ++n)
        all.push_back({Damage::Cut, n, ""});
    for (unsigned seed = 1; seed <= overwrites; ++seed)
        all.push_back({Damage::Overwrite, seed, ""});
    std::vector<std::string> kept;
    if (!kept_folder.empty())
        for (const auto &entry : std::filesystem::directory_iterator(kept_folder))
            kept.push_back(entry.path().string());
    std::sort(kept.begin(), kept.end());
    for (unsigned i = 0; i < kept.size(); ++i)
        all.push_back({Damage::Kept, i, kept[i]});
    return all;
}

std::string damage_name(const Damage &damage)
{
    switch (damage.kind) {
    case Damage::Cut: return "Cut" + std::to_string(damage.n);
    case Damage::Overwrite: return "Overwrite" + std::to_string(damage.n);
    case Damage::Kept: break;
    }
    std::string name = "Kept_" + std::filesystem::path(damage.kept).filename().string();
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

void PrintTo(const Damage &damage, std::ostream *os)
{
    *os << damage_name(damage);
}

std::string damaged(const std::string &whole, const Damage &damage)
{
    if (damage.kind == Damage::Kept)
        return read_file(damage.kept);
    if (damage.kind == Damage::Cut) {
        // 0..7: 1, 2, 4 ... 128 bytes; 8..63: spread over the file; 64: one short of whole.
        if (damage.n < 8)
            return whole.substr(0, std::size_t(1) << damage.n);
        if (damage.n == 64)
            return whole.substr(0, whole.size() - 1);
        return whole.substr(0, whole.size() * damage.n / 64);
    }
    std::mt19937 random(damage.n);
    std::string bytes = whole;
    const unsigned places = 1 + random() % 8;
    for (unsigned i = 0; i < places; ++i) {
        const std::size_t at = random() % bytes.size();
        const unsigned length = 1 + random() % 4;
        for (std::size_t j = at; j < at + length && j < bytes.size(); ++j)
            bytes[j] = char(random() & 0xff);
    }
    return bytes;
}

// A sanitizer's report ends a run with status 86. The fault is HDF4's when
// the first frame past the sanitizer's own interceptors is in one of the
// HDF4 libraries the build links (HDF4_LIBRARIES: their names, such as
// "libmfhdf,libdf").
static bool in_hdf4_library(const std::string &frame)
{
    const std::string names = HDF4_LIBRARIES;
    for (std::string::size_type at = 0, end; at < names.size(); at = end + 1) {
        end = std::min(names.find(',', at), names.size());
        if (frame.find("/" + names.substr(at, end - at) + ".so") != std::string::npos)
            return true;
    }
    return false;
}

bool reported_inside_hdf4(const RunResult &run)
{
    if (run.status != 86)
        return false;
    for (std::string::size_type at = run.err.find("    #"); at != std::string::npos; at = run.err.find("    #", at + 1)) {
        const std::string frame = run.err.substr(at, run.err.find('\n', at) - at);
        if (frame.find("__interceptor_") != std::string::npos || frame.find("libsanitizer") != std::string::npos)
            continue;
        return in_hdf4_library(frame);
    }
    return false;
}
