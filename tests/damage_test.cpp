// Damaged input: a granule from the fixture writer, cut short at many lengths
// and overwritten at many places (fixed seeds, so every run sees the same
// files), and the inputs kept from fuzzing. Each run ends in time with status
// 0 or 1, and what it wrote and said is what a minimal reader of the same
// chunks, built on the same HDF4, gets from the library. The exceptions are
// files on which HDF4 itself faults or loops for ever (the minimal reader
// does too): the run must then not look like a success.
#include <algorithm>
#include <future>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "built.h"
#include "damages.h"
#include "fixture_writer.h"
#include "run_tool.h"

namespace {

bool died(const RunResult &run)
{
    return run.signal != 0;
}

// The run's own messages, without the notes a sanitizer build adds
// ("==PID==WARNING: AddressSanitizer failed to allocate ...").
std::string messages(const std::string &err)
{
    return without_lines(err, [](const std::string &line) { return line.compare(0, 2, "==") == 0; });
}

class DamagedGranule : public testing::TestWithParam<Damage> {};

// The slowest damaged granule that either program reads to its end took
// under 2 s (one HDF4 allocates most of the memory for, under a sanitizer,
// on two busy cores); on one where HDF4 loops for ever, both spin until
// this limit.
constexpr unsigned time_limit_seconds = 5;

TEST_P(DamagedGranule, EndsInTimeAndWritesWhatTheLibraryReads)
{
    const ScratchDir dir;
    const std::string whole_path = dir.path("whole.hdf");
    ASSERT_TRUE(write_granule(whole_path, whole_granule()));
    const std::string input = dir.path("damaged.hdf");
    write_file(input, damaged(read_file(whole_path), GetParam()));
    const std::string output = dir.path("damaged.met");
    const std::string reference_output = dir.path("reference.met");

    // The minimal reader runs beside the tool: on a file where both hang,
    // the two time limits then pass at once.
    const auto both = [&] {
        std::future<RunResult> reference_run = std::async(std::launch::async, [&] {
            return run_program(built::hdfmdx_reference, {input, reference_output}, time_limit_seconds);
        });
        RunResult tool_run = run_hdfmdx({input, output}, time_limit_seconds);
        return std::make_pair(std::move(tool_run), reference_run.get());
    };
    std::pair<RunResult, RunResult> runs = both();
    const RunResult &run = runs.first;
    const RunResult &reference = runs.second;
    if (run.timed_out) {
        // HDF4 loops for ever on some damaged files (a cycle of vgroups).
        // That is no fault of the tool's only when the minimal reader hangs too.
        EXPECT_EQ(run.out.find("Finished."), std::string::npos);
        EXPECT_TRUE(reference.timed_out) << "hdfmdx hung where the minimal reader did not";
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
                JUDGE_UNDER_MEMCHECK
                    ? run_program(VALGRIND, {"-q", "--error-exitcode=99", built::hdfmdx_reference, input}, 120)
                    : run_program(built::hdfmdx_reference, {input}, 120);
            EXPECT_TRUE(died(judge) || judge.status == (JUDGE_UNDER_MEMCHECK ? 99 : 86))
                << "hdfmdx died of signal " << run.signal << " where the minimal reader reads cleanly";
        }
        return;
    }
    // HDF4 opens some damaged files in one run and refuses them in the next
    // (one overwritten here, in about 3 runs of 1,000 of either program, run
    // alone or side by side): a difference counts where it stays when both
    // run again.
    const auto agree = [&] {
        return run.status == reference.status && messages(run.err) == messages(reference.err) &&
               read_file(output) == read_file(reference_output);
    };
    for (int again = 0; again < 2 && !died(run) && !died(reference) && !agree(); ++again)
        runs = both();
    ASSERT_FALSE(died(reference) || reference.timed_out);
    ASSERT_TRUE(run.status == 0 || run.status == 1) << run.status;
    EXPECT_EQ(run.status, reference.status);
    EXPECT_EQ(messages(run.err), messages(reference.err));
    EXPECT_EQ(run.out.find("Finished.") != std::string::npos, run.status == 0);
    // An opening refused after one that succeeded ends the run at that
    // group, with what the groups before it wrote.
    EXPECT_EQ(read_file(output), read_file(reference_output));
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedGranule, testing::ValuesIn(damages(80, FUZZ_REGRESSIONS)),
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
        const RunResult reference = run_program(built::hdfmdx_reference, {input, reference_output});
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
