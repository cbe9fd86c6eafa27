// End-to-end tests of hdfmdx-json: the built program on granules the
// fixture writer makes and on texts written here, status, standard output
// and standard error checked together.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture_writer.h"
#include "run_tool.h"

namespace {

using namespace std::string_literals;

RunResult run_json(const std::vector<std::string> &args)
{
    return run_program(HDFMDX_JSON, args);
}

// hdfmdx-json on the text at path, with the shell's redirections around it.
RunResult run_json_in_shell(const std::string &before, const std::string &path, const std::string &after)
{
    return run_program("/bin/sh", {"-c", std::string(HDFMDX_JSON) + " " + before + "'" + path + "'" + after});
}

std::string line(const std::string &file, const std::string &documents)
{
    return "{\"file\":\"" + file + "\",\"documents\":[" + documents + "]}\n";
}

// A granule's groups come out in order, each tagged; an absent group gives
// no document, and the chunks of one group are one text.
TEST(JsonGranule, GroupsInOrderEachItsOwnDocument)
{
    const ScratchDir dir;
    const std::string granule = dir.path("g.hdf");
    ASSERT_TRUE(write_granule(granule, {{text_attribute("ArchiveMetadata.0", "A = 1\nEND\n"),
                                         text_attribute("CoreMetadata.1", "= \"two\"\nEND\n"),
                                         text_attribute("CoreMetadata.0", "B "),
                                         text_attribute("StructMetadata.0", "not = read\n")},
                                        {}}));
    const RunResult run = run_json({granule});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, line(granule, R"({"group":"CoreMetadata","metadata":{"B":["two"]}},)"
                                     R"({"group":"ArchiveMetadata","metadata":{"A":[1]}})"));
}

// Every FILE that converts has its line, in order; each that does not has
// its message, positions counted in the text as hdfmdx writes it (so in a
// granule, past the groups before), and the run ends with status 1.
TEST(JsonFiles, BadOnesNamedGoodOnesConverted)
{
    const ScratchDir dir;
    const std::string granule = dir.path("bad.hdf");
    ASSERT_TRUE(write_granule(granule, {{text_attribute("CollectionMetadata.0", "A = 1\nEND\n"),
                                         text_attribute("CoreMetadata.0", "GROUP = G\n  X = \nEND_GROUP = G\n")},
                                        {}}));
    const std::string good = dir.path("good.met");
    write_file(good, "A = 1\n");
    const std::string letter = dir.path("letter.txt");
    write_file(letter, "Dear reader,\n");
    const std::string cut = dir.path("cut.met");
    write_file(cut, "GROUP = INVENTORYMETADATA\n  OBJECT = X\n");
    const std::string hdf5 = dir.path("file.h5");
    write_file(hdf5, "\x89HDF\r\n\x1a\n\0\0\0\0"s);
    const std::string missing = dir.path("missing.met");

    const RunResult run = run_json({granule, good, letter, cut, hdf5, missing, good});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, line(good, R"({"group":null,"metadata":{"A":[1]}})") +
                           line(good, R"({"group":null,"metadata":{"A":[1]}})"));
    EXPECT_EQ(run.err, granule + ":5:1: found 'END_GROUP', expected a value\n" +
                           letter + ":1:6: found 'reader', expected '=' after Dear\n" +
                           cut + ":3:1: found the end of the text, expected 'END_OBJECT' for X\n" +
                           hdf5 + ":1:1: found '\\x89HDF', expected a statement\n" +
                           missing + ": cannot be read: No such file or directory\n");
}

// The standard input is a FILE named -.
TEST(JsonFiles, StandardInput)
{
    const ScratchDir dir;
    const std::string text = dir.path("in.met");
    write_file(text, "GROUP = G\nEND_GROUP = G\nEND\n");
    const RunResult run = run_json_in_shell("- <", text, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, line("-", R"({"group":null,"metadata":{"G":[{"@kind":"GROUP"}]}})"));
}

TEST(JsonFiles, WithoutFilesUsage)
{
    const RunResult run = run_json({});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "usage: hdfmdx-json FILE...\n");
}

// A standard output that cannot be written is a failure, not a success.
TEST(JsonFiles, StandardOutputFull)
{
    const ScratchDir dir;
    const std::string text = dir.path("in.met");
    write_file(text, "A = 1\n");
    const RunResult run = run_json_in_shell("", text, " >/dev/full");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "hdfmdx-json: cannot write the standard output\n");
}

// A FILE that ends the run (HDF4 faulting on it; here a SIGKILL while it
// waits on a pipe) leaves the lines of the FILEs before it written.
TEST(JsonFiles, LinesBeforeARunEndsAreWritten)
{
    const ScratchDir dir;
    const std::string text = dir.path("in.met");
    write_file(text, "A = 1\n");
    const std::string pipe = dir.path("waits.hdf");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const RunResult run = run_program(HDFMDX_JSON, {text, pipe}, 10, {}, [](pid_t pid) {
        usleep(500000);
        kill(pid, SIGKILL);
    });
    EXPECT_EQ(run.signal, SIGKILL);
    EXPECT_EQ(run.out, "{\"file\":\"" + text + "\",\"documents\":[{\"group\":null,\"metadata\":{\"A\":[1]}}]}\n");
}

} // namespace
