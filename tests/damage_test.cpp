// Damaged input: a granule from the fixture writer, cut short at many lengths
// and overwritten at many places (fixed seeds, so every run sees the same
// files), and the inputs kept from fuzzing. Each run ends in time with status
// 0 or 1, and what it wrote and said is what a minimal reader of the same
// chunks, built on the same HDF4, gets from the library. The exceptions are
// files on which HDF4 itself faults or loops for ever (the minimal reader
// does too): the run must then not look like a success.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <hdf.h>

#include "fixture_writer.h"
#include "run_tool.h"

namespace {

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

struct Damage {
    enum Kind { Cut, Overwrite, Kept } kind;
    unsigned n;       // Cut: a share of the length in 1/64ths, or below 8 a few bytes; Overwrite: the seed
    std::string kept; // Kept: an input the fuzzer found, from fuzz/regressions
};

std::vector<Damage> damages()
{
    std::vector<Damage> all;
    for (unsigned n = 0; n <= 64; ++n)
        all.push_back({Damage::Cut, n, ""});
    for (unsigned seed = 1; seed <= 80; ++seed)
        all.push_back({Damage::Overwrite, seed, ""});
    std::vector<std::string> kept;
    for (const auto &entry : std::filesystem::directory_iterator(FUZZ_REGRESSIONS))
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

bool died(const RunResult &run)
{
    return run.signal != 0;
}

// A sanitizer's report ends a run with status 86. The fault is HDF4's when
// the first frame past the sanitizer's own interceptors is in one of the
// HDF4 libraries the build links (HDF4_LIBRARIES: their names, such as
// "libmfhdf,libdf").
bool in_hdf4_library(const std::string &frame)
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

// The run's own messages, without the notes a sanitizer build adds
// ("==PID==WARNING: AddressSanitizer failed to allocate ...").
std::string messages(const std::string &err)
{
    return without_lines(err, [](const std::string &line) { return line.compare(0, 2, "==") == 0; });
}

class DamagedGranule : public testing::TestWithParam<Damage> {};

TEST_P(DamagedGranule, EndsInTimeAndWritesWhatTheLibraryReads)
{
    const ScratchDir dir;
    const std::string whole_path = dir.path("whole.hdf");
    ASSERT_TRUE(write_granule(whole_path, whole_granule()));
    const std::string input = dir.path("damaged.hdf");
    write_file(input, damaged(read_file(whole_path), GetParam()));
    const std::string output = dir.path("damaged.met");

    const RunResult run = run_hdfmdx({input, output});
    if (run.timed_out) {
        // HDF4 loops for ever on some damaged files (a cycle of vgroups).
        // That is no fault of the tool's only when the minimal reader hangs too.
        EXPECT_EQ(run.out.find("Finished."), std::string::npos);
        EXPECT_TRUE(run_program(HDFMDX_REFERENCE, {input}).timed_out) << "hdfmdx hung where the minimal reader did not";
        return;
    }
    if (died(run) || run.status == 86) {
        EXPECT_EQ(run.out.find("Finished."), std::string::npos);
        if (run.status == 86) {
            EXPECT_TRUE(reported_inside_hdf4(run)) << run.err;
        } else {
            // Whether a stray read kills a process depends on its heap, so
            // the minimal reader is judged under memcheck (or, in a
            // sanitizer build, by its sanitizer): it must fault too.
            const RunResult judge =
                JUDGE_UNDER_MEMCHECK ? run_program(VALGRIND, {"-q", "--error-exitcode=99", HDFMDX_REFERENCE, input}, 120)
                                     : run_program(HDFMDX_REFERENCE, {input}, 120);
            EXPECT_TRUE(died(judge) || judge.status == (JUDGE_UNDER_MEMCHECK ? 99 : 86))
                << "hdfmdx died of signal " << run.signal << " where the minimal reader reads cleanly";
        }
        return;
    }
    const std::string reference_output = dir.path("reference.met");
    const RunResult reference = run_program(HDFMDX_REFERENCE, {input, reference_output});
    ASSERT_FALSE(died(reference) || reference.timed_out);
    ASSERT_TRUE(run.status == 0 || run.status == 1) << run.status;
    EXPECT_EQ(run.status, reference.status);
    EXPECT_EQ(messages(run.err), messages(reference.err));
    EXPECT_EQ(run.out.find("Finished.") != std::string::npos, run.status == 0);
    // An opening refused after one that succeeded ends the run at that
    // group, with what the groups before it wrote.
    EXPECT_EQ(read_file(output), read_file(reference_output));
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedGranule, testing::ValuesIn(damages()),
                         [](const testing::TestParamInfo<Damage> &info) { return damage_name(info.param); });

// Granules that HDF4 opens for the first group and refuses for a later one
// (uninitialised memory in HDF4 decides, so which of them does depends on
// the build: the fuzz target met the second). The run fails at that group
// as at any opening, with what the groups before it wrote, as the minimal
// reader does. A granule on which this build's reader wrote nothing before
// failing, or did not fail, shows nothing here.
TEST(LaterOpeningRefused, EndsTheRunAtThatGroup)
{
    int shown = 0;
    for (const char *name : {"hdf4-later-opening-refused", "hdf4-later-opening-refused-under-asan"}) {
        const std::string input = std::string(FUZZ_REGRESSIONS) + "/" + name;
        const ScratchDir dir;
        const std::string output = dir.path("out.met");
        const std::string reference_output = dir.path("reference.met");
        const RunResult reference = run_program(HDFMDX_REFERENCE, {input, reference_output});
        if (reference.status != 1 || read_file(reference_output).empty())
            continue;
        ++shown;
        const RunResult run = run_hdfmdx({input, output});
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_EQ(run.out, announced(input, output)) << name;
        EXPECT_EQ(messages(run.err), "Unable to open HDF file " + input + " \n") << name;
        EXPECT_EQ(read_file(output), read_file(reference_output)) << name;
    }
    if (shown == 0)
        GTEST_SKIP() << "this build of HDF4 opens each granule for every group, or for none";
}

} // namespace
