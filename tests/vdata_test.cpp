// hdfmdx-json's two readings of a granule's chunks, the V interface's and the
// SD interface's, compared through hdfmdx-chunks: on fixtures of every
// attribute type, on layouts the SD interface does not write (where the V
// reading must give up), and on damaged granules, the fixture's and, when
// HDFMDX_GRANULES names a folder, real ones. Where the SD interface reads a
// file's attributes, the V reading gives the same bytes or gives up; where
// the V reading gets more from a damaged file, or HDF4 faults on it where
// the SD reading does not reach that far, the case is listed.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <hdf.h>

#include "built.h"
#include "damages.h"
#include "fixture_writer.h"
#include "run_tool.h"

namespace {

struct Reading {
    RunResult run;
    bool read() const { return run.status == 0 && run.signal == 0 && !run.timed_out; }
    bool gave_up() const { return run.status == 1 && run.signal == 0 && !run.timed_out; }
};

Reading reading(const char *how, const std::string &path)
{
    return {run_program(built::hdfmdx_chunks, {how, path}, 30)};
}

// A vdata added to the file through the V interface, into the CDF0.0
// vgroup unless lone.
struct ExtraVdata {
    std::string name;
    std::string vdata_class;
    std::vector<std::string> fields;
    std::int32_t type;
    std::int32_t order;
    std::string records; // the records' bytes, in the file's byte order
    bool lone = false;
    bool appended = false; // its last record appended later, so kept in linked blocks
};

bool add_vdata(const std::string &path, const ExtraVdata &extra)
{
    const int32 file = Hopen(path.c_str(), DFACC_RDWR, 0);
    if (file == FAIL || Vstart(file) == FAIL)
        return false;
    const int32 vdata = VSattach(file, -1, "w");
    std::string list;
    for (const std::string &field : extra.fields) {
        VSfdefine(vdata, field.c_str(), extra.type, extra.order);
        list += (list.empty() ? "" : ",") + field;
    }
    const int32 record_size = int32(extra.fields.size()) * extra.order * DFKNTsize(extra.type);
    bool ok = VSsetname(vdata, extra.name.c_str()) != FAIL && VSsetclass(vdata, extra.vdata_class.c_str()) != FAIL &&
              VSsetfields(vdata, list.c_str()) != FAIL;
    const int32 records = int32(extra.records.size()) / record_size;
    const auto *bytes = reinterpret_cast<const uint8 *>(extra.records.data());
    const int32 first = extra.appended ? records - 1 : records;
    ok = ok && (first == 0 || VSwrite(vdata, bytes, first, FULL_INTERLACE) != FAIL);
    const int32 ref = VSQueryref(vdata);
    VSdetach(vdata);
    if (ok && extra.appended) {
        // The last record, appended once another object follows the
        // first ones, goes to a block of its own.
        const int32 after = VSattach(file, -1, "w");
        ok = VSfdefine(after, "AFTER", DFNT_CHAR8, 1) != FAIL && VSsetfields(after, "AFTER") != FAIL &&
             VSwrite(after, bytes, 1, FULL_INTERLACE) != FAIL;
        VSdetach(after);
        const int32 again = VSattach(file, ref, "w");
        ok = ok && VSsetfields(again, list.c_str()) != FAIL && VSseek(again, first) != FAIL &&
             VSwrite(again, bytes + first * record_size, 1, FULL_INTERLACE) != FAIL;
        VSdetach(again);
    }
    if (ok && !extra.lone) {
        const int32 cdf = Vattach(file, Vfindclass(file, "CDF0.0"), "w");
        ok = cdf != FAIL && Vaddtagref(cdf, DFTAG_VH, ref) != FAIL;
        Vdetach(cdf);
    }
    Vend(file);
    return Hclose(file) != FAIL && ok;
}

bool add_cdf_group(const std::string &path)
{
    const int32 file = Hopen(path.c_str(), DFACC_RDWR, 0);
    if (file == FAIL || Vstart(file) == FAIL)
        return false;
    const int32 group = Vattach(file, -1, "w");
    const bool ok = Vsetname(group, "second") != FAIL && Vsetclass(group, "CDF0.0") != FAIL;
    Vdetach(group);
    Vend(file);
    return Hclose(file) != FAIL && ok;
}

const std::string odl = "GROUP = INVENTORYMETADATA\n  VALUE = \"A\"\nEND_GROUP = INVENTORYMETADATA\nEND\n";

FixtureGranule text_granule()
{
    return {{text_attribute("HDFEOSVersion", "HDFEOS_V2.19"), text_attribute("CoreMetadata.0", odl),
             text_attribute("ArchiveMetadata.1", odl)},
            {{"Band_1", DFNT_INT16, {8, 8}, {text_attribute("units", "K")}, true}}};
}

// Every type the fixture writer stores a chunk in: the V reading gives what
// the SD reading gives (for unsigned characters, one byte: the SD
// interface reads such an attribute back as one value), to the first zero.
TEST(VdataReading, EveryAttributeTypeAsTheSdInterfaceReadsIt)
{
    const char value[] = "GROUP = A\nEND\n\0\x01\x02 after the zero byte\n";
    std::string bytes(value, sizeof value - 1);
    bytes.resize(48, '.'); // a whole number of values of every size
    for (const std::int32_t type : {DFNT_CHAR8, DFNT_UCHAR8, DFNT_INT8, DFNT_UINT8, DFNT_INT16, DFNT_UINT16, DFNT_INT32,
                                    DFNT_UINT32, DFNT_FLOAT32, DFNT_FLOAT64}) {
        const ScratchDir dir;
        const std::string path = dir.path("types.hdf");
        FixtureGranule granule = text_granule();
        granule.attributes.push_back({"CoreMetadata.2", type, bytes});
        granule.attributes.push_back({"CollectionMetadata.9", type, bytes.substr(0, 8)});
        ASSERT_TRUE(write_granule(path, granule));
        const Reading v = reading("vdatas", path);
        const Reading sd = reading("sd", path);
        ASSERT_TRUE(v.read()) << type << ": " << v.run.out;
        ASSERT_TRUE(sd.read()) << type;
        EXPECT_EQ(v.run.out, sd.run.out) << type;
        EXPECT_NE(v.run.out.find("CoreMetadata.2 "), std::string::npos) << type;
    }
}

// Layouts the SD interface does not write, and how the V reading meets
// each: giving up where it cannot be sure, and otherwise the SD bytes.
TEST(VdataReading, GivesUpWhereTheLayoutIsNotTheSdInterfaces)
{
    const std::string text = "GROUP = B\nEND\n";
    struct Case {
        const char *what;
        ExtraVdata extra; // none when its name is empty
        bool second_cdf_group;
        const char *v_says; // the V reading's outcome, or "" when it reads
        bool sd_shows_none; // the SD interface then shows no attribute at all
    } cases[] = {
        {"a second CDF0.0 vgroup", {}, true, "a second CDF0.0 vgroup\n", false},
        {"a field not VALUES", {"CoreMetadata.3", "Attr0.0", {"OTHER"}, DFNT_CHAR8, 14, text}, false, "unexpected\n",
         false},
        {"two fields", {"Extra", "Attr0.0", {"VALUES", "MORE"}, DFNT_CHAR8, 7, text}, false, "unexpected\n", false},
        {"no record", {"Extra", "Attr0.0", {"VALUES"}, DFNT_CHAR8, 4, ""}, false, "unexpected\n", true},
        {"a chunk's name twice, the second ignored", {"CoreMetadata.0", "Attr0.0", {"VALUES"}, DFNT_CHAR8, 14, text},
         false, "", false},
        {"a chunk outside the CDF0.0 vgroup, ignored",
         {"CoreMetadata.4", "Attr0.0", {"VALUES"}, DFNT_CHAR8, 14, text, true}, false, "", false},
        {"a vdata of another class, ignored", {"CoreMetadata.5", "Other", {"VALUES"}, DFNT_CHAR8, 14, text}, false, "",
         false},
        {"a text of two records", {"CoreMetadata.6", "Attr0.0", {"VALUES"}, DFNT_CHAR8, 7, text}, false, "", false},
        {"a text in linked blocks",
         {"CoreMetadata.7", "Attr0.0", {"VALUES"}, DFNT_CHAR8, 2, text, false, true}, false, "", false},
    };
    for (const Case &c : cases) {
        const ScratchDir dir;
        const std::string path = dir.path("layout.hdf");
        ASSERT_TRUE(write_granule(path, text_granule())) << c.what;
        if (!c.extra.name.empty()) {
            ASSERT_TRUE(add_vdata(path, c.extra)) << c.what;
        }
        if (c.second_cdf_group) {
            ASSERT_TRUE(add_cdf_group(path)) << c.what;
        }
        const Reading v = reading("vdatas", path);
        const Reading sd = reading("sd", path);
        ASSERT_TRUE(sd.read()) << c.what;
        EXPECT_EQ(sd.run.out.empty(), c.sd_shows_none) << c.what << ": " << sd.run.out;
        if (*c.v_says != '\0') {
            EXPECT_TRUE(v.gave_up()) << c.what;
            EXPECT_EQ(v.run.out, c.v_says) << c.what;
        } else {
            EXPECT_TRUE(v.read()) << c.what;
            EXPECT_EQ(v.run.out, sd.run.out) << c.what;
        }
    }
}

// A file HDF4 opens that has no CDF0.0 vgroup: the V reading leaves it to
// the SD interface.
TEST(VdataReading, GivesUpWithoutACdfGroup)
{
    const ScratchDir dir;
    const std::string path = dir.path("vdatas-only.hdf");
    const int32 file = Hopen(path.c_str(), DFACC_CREATE, 0);
    ASSERT_NE(file, FAIL);
    Vstart(file);
    Vend(file);
    Hclose(file);
    ASSERT_TRUE(add_vdata(path, {"CoreMetadata.0", "Attr0.0", {"VALUES"}, DFNT_CHAR8, 4, "ODL\n", true}));
    const Reading v = reading("vdatas", path);
    EXPECT_TRUE(v.gave_up());
    EXPECT_EQ(v.run.out, "no CDF0.0 vgroup\n");
}

// What became of one damaged file, as a line of the listing; empty when the
// readings agree, or when the V reading gave up (the SD one is then used).
// A V reading that gives other bytes than an SD reading of the attributes,
// or fails where the SD reading did not, is the test's failure.
std::string compare(const std::string &path, const std::string &name, std::map<std::string, int> &gave_up)
{
    const Reading v = reading("vdatas", path);
    if (v.gave_up()) {
        ++gave_up[v.run.out.substr(0, v.run.out.size() - 1)];
        return "";
    }
    const Reading sd = reading("sd", path);
    const bool sd_refused = sd.gave_up() && sd.run.out == "not opened\n";
    if (!v.read()) {
        // HDF4 may fault on a damaged vdata that the SD reading, ending
        // sooner on the same file, never reaches. A sanitizer build says
        // where; in another build, a signal is taken to be HDF4's, as the
        // sanitizer build's run of this test and the fuzz target check the
        // V reading's own code.
        if ((sd.read() || sd_refused) && (reported_inside_hdf4(v.run) || (v.run.signal != 0 && !HDFMDX_SANITIZE_BUILD)))
            return name + ": HDF4 faults on the V reading (" +
                   (v.run.signal != 0 ? "signal " + std::to_string(v.run.signal) : "a sanitizer's report inside it") +
                   "), not on the SD one";
        EXPECT_FALSE(sd.read() || sd_refused) << name << ": the V reading failed (status " << v.run.status
                                              << ", signal " << v.run.signal << ") where the SD reading did not";
        return "";
    }
    if (sd.read() && sd.run.out == v.run.out)
        return "";
    if (sd.read()) {
        EXPECT_TRUE(sd.run.out.empty()) << name << ": the readings differ\nSD:\n" << sd.run.out << "\nV:\n" << v.run.out;
        return name + ": the SD interface shows no attribute (it failed on the data sets); the V reading read them";
    }
    if (sd_refused)
        return name + ": the SD interface does not open it; the V reading read it";
    return name + ": the SD reading " +
           (sd.run.timed_out ? "does not end"
                             : sd.run.signal != 0 ? "dies of signal " + std::to_string(sd.run.signal)
                                                  : "ends with status " + std::to_string(sd.run.status)) +
           "; the V reading read it";
}

void compare_damaged(const std::string &whole_path, const std::vector<Damage> &all, std::vector<std::string> &listed,
                     std::map<std::string, int> &gave_up)
{
    const std::string whole = read_file(whole_path);
    const std::string base = std::filesystem::path(whole_path).filename().string();
    const ScratchDir dir;
    const std::string path = dir.path("damaged");
    for (const Damage &damage : all) {
        write_file(path, damaged(whole, damage));
        const std::string line = compare(path, base + " " + damage_name(damage), gave_up);
        if (!line.empty())
            listed.push_back(line);
    }
}

void print(const char *what, std::size_t count, const std::vector<std::string> &listed,
           const std::map<std::string, int> &gave_up)
{
    std::cout << what << ": " << count << " files; the V reading gave up on";
    for (const auto &[why, times] : gave_up)
        std::cout << ' ' << times << " (" << why << ')';
    std::cout << "; listed, " << listed.size() << ":\n";
    for (const std::string &line : listed)
        std::cout << "  " << line << '\n';
}

TEST(VdataReading, DamagedFixtureAsTheSdInterfaceReadsIt)
{
    const ScratchDir dir;
    const std::string whole = dir.path("whole.hdf");
    ASSERT_TRUE(write_granule(whole, whole_granule()));
    const std::vector<Damage> all = damages(240, FUZZ_REGRESSIONS);
    std::vector<std::string> listed;
    std::map<std::string, int> gave_up;
    compare_damaged(whole, all, listed, gave_up);
    print("damaged fixtures", all.size(), listed, gave_up);
}

// The granules in HDFMDX_GRANULES, whole and damaged.
TEST(VdataReading, RealGranulesAsTheSdInterfaceReadsThem)
{
    const char *folder = std::getenv("HDFMDX_GRANULES");
    if (folder == nullptr)
        GTEST_SKIP() << "HDFMDX_GRANULES names no folder of granules";
    std::vector<std::string> granules;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && extension != ".expected" && extension != ".md")
            granules.push_back(entry.path().string());
    }
    std::sort(granules.begin(), granules.end());
    ASSERT_FALSE(granules.empty());
    std::vector<std::string> listed;
    std::map<std::string, int> gave_up;
    std::size_t count = 0;
    for (const std::string &granule : granules) {
        const std::string line = compare(granule, std::filesystem::path(granule).filename().string(), gave_up);
        EXPECT_TRUE(line.empty()) << line;
        const std::vector<Damage> all = damages(40, "");
        compare_damaged(granule, all, listed, gave_up);
        count += all.size() + 1;
    }
    print("real granules, whole and damaged", count, listed, gave_up);
}

} // namespace
