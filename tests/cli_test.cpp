// End-to-end tests of hdfmdx: each case writes its own granule with the
// fixture writer, runs the built tool as a child process, and checks exit
// status, standard output, standard error and the output file byte for byte.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>


#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <hdf.h>

#include "fixture_writer.h"
#include "run_tool.h"

namespace {

using namespace std::string_literals;

// Two tables drive most of these tests: one pairs the contents of a granule with the text that
// should come out, the other pairs a command line with the way its run should end. A parameterised
// test takes one row, sets up its files in a scratch folder of its own, runs the tool once and
// compares the results. The signal test stands apart because it has to act while the tool is still
// running, and the last two tests because they need an empty granule or a folder with special
// permissions. Expected output is kept in plain form and passed through text_mode before it is
// compared.
const std::string usage = text_mode("\nUsage:\n      hdfmdx inputHDFFile outputMetadataFile.\n\n");

// Takes the bytes as they are stored, so their number has to be a multiple of the number type's
// size: "sixteen " is 8 bytes, or four 16-bit integers, and "sixty-four bits!" is 16 bytes, or two
// doubles.
FixtureAttribute attribute(std::string name, std::int32_t number_type, std::string bytes)
{
    return {std::move(name), number_type, std::move(bytes)};
}

// What the output holds: the chunks that exist, group after group and index
// after index, each up to its first zero byte, and nothing else.
struct ExtractionCase {
    // Also becomes the test's name, so it must be unique in its table and hold only characters
    // gtest accepts there.
    const char *title;
    FixtureGranule granule;
    std::string expected;
};

std::vector<ExtractionCase> extraction_cases()
{
    // The loops run in the order the output should have, and each value spells its own name, as in
    // "<CoreMetadata.3>" and a newline. A chunk that is missing, repeated or out of place
    // therefore shows in the comparison.
    std::vector<FixtureAttribute> all_thirty;
    std::string all_thirty_text;
    for (const char *group : {"CollectionMetadata", "CoreMetadata", "ArchiveMetadata"})
        for (int index = 0; index <= 9; ++index) {
            const std::string name = group + "."s + std::to_string(index);
            all_thirty.push_back(text_attribute(name, "<" + name + ">\n"));
            all_thirty_text += "<" + name + ">\n";
        }
    // The same attributes stored from ArchiveMetadata.9 down to CollectionMetadata.0. Expecting
    // the same text proves that the output follows group and index, not the order in the file.
    std::vector<FixtureAttribute> all_thirty_reversed(all_thirty.rbegin(), all_thirty.rend());

    // HDF4 allows an attribute no more than 65535 bytes. The case below stores two of them, so
    // 131070 bytes must come out without a cut or a gap.
    const std::string largest(65535, 'x');
    // In each row the inner braces hold the global attributes first and the data sets second.
    // Values with zero bytes inside need the s suffix: "abc\0def"s keeps all 7 bytes, where a
    // plain literal turned into a string would stop after "abc".
    return {
        {"NoMetadataAttributes", {{text_attribute("HDFEOSVersion", "HDFEOS_V2.19")}, {}}, ""},
        {"EmptyFile", {}, ""},
        {"AllThirtyInGroupAndIndexOrder", {all_thirty, {}}, all_thirty_text},
        {"StoredOrderDoesNotMatter", {all_thirty_reversed, {}}, all_thirty_text},
        {"GapInIndices",
         {{text_attribute("CoreMetadata.0", "zero|"), text_attribute("CoreMetadata.2", "two|")}, {}},
         "zero|two|"},
        {"GroupStartsAtHigherIndex", {{text_attribute("CoreMetadata.3", "three")}, {}}, "three"},
        {"NamesThatOnlyLookAlike",
         {{text_attribute("CoreMetadata", "a"), text_attribute("CoreMetadata.10", "b"),
           text_attribute("coremetadata.0", "c"), text_attribute("COREMETADATA.0", "d"),
           text_attribute("OldCoreMetadata.0", "e"), text_attribute("CoreMetadata.0 ", "f"),
           text_attribute("CoreMetadata.00", "g"), text_attribute("StructMetadata.0", "h"),
           text_attribute("ProductMetadata.0", "i")},
          {}},
         ""},
        {"DataSetAttributesAreNotGlobal",
         {{text_attribute("ArchiveMetadata.0", "global")},
          {{"Band_1", DFNT_INT16, {4, 4}, {text_attribute("CoreMetadata.0", "local")}, true}}},
         "global"},
        {"ValueEndsAtFirstZeroByte", {{text_attribute("CoreMetadata.0", "abc\0def"s)}, {}}, "abc"},
        {"StoredTerminatorIsNotWritten",
         {{text_attribute("CoreMetadata.0", "text\0"s), text_attribute("CoreMetadata.1", "more\0"s)}, {}},
         "textmore"},
        {"ValueStartingWithZeroAddsNothing",
         {{text_attribute("CoreMetadata.0", "\0hidden"s), text_attribute("CoreMetadata.1", "shown")}, {}},
         "shown"},
        {"WhitespaceAndBytesKeptExactly",
         {{text_attribute("CoreMetadata.0", "\n\tGROUP = A\r\n  \n"),
           text_attribute("CoreMetadata.1", "caf\xc3\xa9 \xff\x01 end \n\n")},
          {}},
         "\n\tGROUP = A\r\n  \ncaf\xc3\xa9 \xff\x01 end \n\n"},
        {"LargestValueWrittenWhole",
         {{text_attribute("CoreMetadata.0", largest), text_attribute("CoreMetadata.1", largest)}, {}},
         largest + largest},
        {"NumberTypeDoesNotChangeWhatIsWritten",
         {{attribute("CollectionMetadata.0", DFNT_UINT8, "unsigned "),
           attribute("CoreMetadata.0", DFNT_INT16, "sixteen "),
           attribute("CoreMetadata.1", DFNT_INT32, "thirty-two, "),
           attribute("ArchiveMetadata.0", DFNT_FLOAT64, "sixty-four bits!"),
           attribute("ArchiveMetadata.1", DFNT_INT32, "ab\0\0cd\0\0"s)},
          {}},
         "unsigned sixteen thirty-two, sixty-four bits!ab"},
    };
}

// gtest finds this by the argument's type and uses it in failure messages, so it must stay in the
// same namespace as the struct. Without it gtest would print the struct's raw bytes.
void PrintTo(const ExtractionCase &extraction_case, std::ostream *os)
{
    *os << extraction_case.title;
}

class Extraction : public testing::TestWithParam<ExtractionCase> {};

TEST_P(Extraction, WritesExactlyTheChunksThatExist)
{
    const ScratchDir dir;
    const std::string input = dir.path("granule.hdf");
    const std::string output = dir.path("granule.met");
    // An assertion, not an expectation: without the granule the checks below would say nothing
    // about the tool.
    ASSERT_TRUE(write_granule(input, GetParam().granule));
    // Leftover bytes would show up in the comparison at the end, above all in the cases that
    // expect an empty output.
    write_file(output, "an older, longer output that must not survive\n");

    const RunResult run = run_hdfmdx({input, output});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, finished(input, output));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(output), text_mode(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, Extraction, testing::ValuesIn(extraction_cases()),
                         [](const testing::TestParamInfo<ExtractionCase> &info) { return info.param.title; });

// How a run ends for each kind of command line and each kind of unusable
// file: status, both streams, and what the output path and input hold after.
enum class Console { Usage, Announced, Finished };
// Untouched: a regular file keeps its bytes; a folder or device is not read.
enum class Outcome { NoOutput, Empty, Metadata, Untouched };

// Handed to each case's arrange function, so that a row of the table can name files in a folder
// that doesn't exist until its test runs.
struct Paths {
    std::string input;  // a granule holding metadata
    std::string output; // where the output would go; nothing is there yet
    // Only a reference, so the test's ScratchDir has to outlive this struct; cases use it to name
    // further files.
    const ScratchDir &dir;
};

struct RunCase {
    const char *title;
    // Runs inside the test once the input granule is written, and may add files or links before it
    // returns.
    std::function<std::vector<std::string>(const Paths &)> arrange; // returns the arguments
    int status;
    Console console;
    std::string err; // "{in}" and "{out}" stand for the two arguments
    Outcome outcome; // what the second argument holds after the run
};

// The core text comes first although the test stores the archive attribute first, so these runs
// check the group order as well.
const std::string metadata = "core\narchive\n";

// The search goes on behind the inserted text, so a replacement that contains the pattern can't
// loop: "a {in} b" with "/x" becomes "a /x b", and the next search starts at position 4. An empty
// pattern would never end.
void replace_all(std::string &text, const std::string &from, const std::string &to)
{
    for (std::string::size_type at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// gtest builds this table while registering the tests, before a scratch folder exists. That is why
// the work on files sits in lambdas, which the test calls later.
std::vector<RunCase> run_cases()
{
    using Args = std::vector<std::string>;
    return {
        {"NoArguments", [](const Paths &) { return Args{}; }, 1, Console::Usage, "", Outcome::NoOutput},
        {"OneArgument", [](const Paths &p) { return Args{p.input}; }, 1, Console::Usage, "", Outcome::NoOutput},
        {"ThreeArguments", [](const Paths &p) { return Args{p.input, p.output, p.output}; }, 1, Console::Usage, "",
         Outcome::NoOutput},
        {"Complete", [](const Paths &p) { return Args{p.input, p.output}; }, 0, Console::Finished, "",
         Outcome::Metadata},
        {"PathsWithBlanksAndDashes",
         [](const Paths &p) {
             // A path split at its blanks, or used as a format string because of the %s, would
             // give other messages or miss the file.
             const std::string input = p.dir.path("-in put %s.hdf");
             write_file(input, read_file(p.input));
             return Args{input, p.dir.path("--out put.met")};
         },
         0, Console::Finished, "", Outcome::Metadata},
        {"MissingInput", [](const Paths &p) { return Args{p.dir.path("missing.hdf"), p.output}; }, 1,
         Console::Announced, "Unable to open HDF file {in} \n", Outcome::Empty},
        {"MissingInputStillTruncatesOutput",
         [](const Paths &p) {
             // The expected outcome is an empty file, not the old text: the output is truncated
             // even when the input can't be opened.
             write_file(p.output, "stale");
             return Args{p.dir.path("missing.hdf"), p.output};
         },
         1, Console::Announced, "Unable to open HDF file {in} \n", Outcome::Empty},
        {"InputNotHdf",
         [](const Paths &p) {
             const std::string input = p.dir.path("notes.txt");
             // The text names a chunk, but the file isn't HDF, so the run has to end at the
             // opening.
             write_file(input, "CoreMetadata.0 = not an HDF file\n");
             return Args{input, p.output};
         },
         1, Console::Announced, "Unable to open HDF file {in} \n", Outcome::Empty},
        {"InputIsFolder", [](const Paths &p) { return Args{p.dir.path(""), p.output}; }, 1, Console::Announced,
         "Unable to open HDF file {in} \n", Outcome::Empty},
        {"OutputFolderMissing", [](const Paths &p) { return Args{p.input, p.dir.path("no/such/dir/out.met")}; }, 1,
         Console::Announced, "Unable to open output file {out} \n", Outcome::NoOutput},
        {"OutputIsFolder", [](const Paths &p) { return Args{p.input, p.dir.path("")}; }, 1, Console::Announced,
         "Unable to open output file {out} \n", Outcome::Untouched},
        {"OutputDeviceFull", [](const Paths &p) { return Args{p.input, "/dev/full"}; }, 1, Console::Announced,
         "Unable to write output file {out} \n", Outcome::Untouched},
        {"OutputIsInputSamePath", [](const Paths &p) { return Args{p.input, p.input}; }, 1, Console::Announced,
         "Output file {out} is the input file.\n", Outcome::Untouched},
        {"OutputIsInputOtherPath",
         [](const Paths &p) { return Args{p.input, p.dir.path("./granule.hdf")}; },
         1, Console::Announced, "Output file {out} is the input file.\n", Outcome::Untouched},
        {"OutputIsSymbolicLinkToInput",
         [](const Paths &p) {
             // The two paths differ but lead to one file, and truncating the output would destroy
             // the input. EXPECT is used here because gtest's ASSERT macros can't stand in a
             // function that returns a value.
             EXPECT_EQ(symlink(p.input.c_str(), p.output.c_str()), 0);
             return Args{p.input, p.output};
         },
         1, Console::Announced, "Output file {out} is the input file.\n", Outcome::Untouched},
        {"OutputIsHardLinkToInput",
         [](const Paths &p) {
             // Neither name is a symbolic link here, so resolving paths would not show that they
             // are the same file; only its identity in the file system does.
             EXPECT_EQ(link(p.input.c_str(), p.output.c_str()), 0);
             return Args{p.input, p.output};
         },
         1, Console::Announced, "Output file {out} is the input file.\n", Outcome::Untouched},
        // hdfmdx *.hdf over two granules names the second as the output.
        {"OutputIsAnotherGranule",
         [](const Paths &p) {
             const std::string other = p.dir.path("other.hdf");
             EXPECT_TRUE(write_granule(other, {{text_attribute("CoreMetadata.0", "other")}, {}}));
             return Args{p.input, other};
         },
         1, Console::Announced, "Output file {out} is an HDF4 file.\n", Outcome::Untouched},
        {"OutputIsHdf5",
         [](const Paths &p) {
             // The eight bytes of the HDF5 signature and four zeros: enough to be recognised,
             // though not a usable HDF5 file. The s suffix keeps the zeros.
             write_file(p.output, "\x89HDF\r\n\x1a\n\0\0\0\0"s);
             return Args{p.input, p.output};
         },
         1, Console::Announced, "Output file {out} is an HDF5 file.\n", Outcome::Untouched},
        {"OutputIsNetcdf",
         [](const Paths &p) {
             // "CDF" followed by the version byte 2 is how a netCDF file with 64-bit offsets
             // starts.
             write_file(p.output, "CDF\x02\0\0\0\0"s);
             return Args{p.input, p.output};
         },
         1, Console::Announced, "Output file {out} is a netCDF file.\n", Outcome::Untouched},
        {"OutputStartingLikeNetcdfIsText",
         [](const Paths &p) {
             // Shares the first three letters with netCDF, but a blank stands where the version
             // byte would be, so this is ordinary text and may be overwritten.
             write_file(p.output, "CDF file list\n");
             return Args{p.input, p.output};
         },
         0, Console::Finished, "", Outcome::Metadata},
        {"InputIsSymbolicLinkToOutput",
         [](const Paths &p) {
             // The reverse of the symbolic link case above: the input is the link, and the output
             // is the real granule.
             const std::string link_path = p.dir.path("link.hdf");
             EXPECT_EQ(symlink(p.input.c_str(), link_path.c_str()), 0);
             return Args{link_path, p.input};
         },
         1, Console::Announced, "Output file {out} is the input file.\n", Outcome::Untouched},
    };
}

void PrintTo(const RunCase &run_case, std::ostream *os)
{
    *os << run_case.title;
}

// Instantiated with a prefix, this suite is registered as Cases/Run, so the plain tests further
// down can use the name Run with gtest's default fixture.
class Run : public testing::TestWithParam<RunCase> {};

TEST_P(Run, EndsWithItsStatusAndMessages)
{
    const ScratchDir dir;
    const Paths paths{dir.path("granule.hdf"), dir.path("granule.met"), dir};
    ASSERT_TRUE(write_granule(paths.input, {{text_attribute("ArchiveMetadata.0", "archive\n"),
                                             text_attribute("CoreMetadata.0", "core\n")},
                                            {}}));
    // Read before arrange and the run, so the last check covers both.
    const std::string input_before = read_file(paths.input);
    const std::vector<std::string> args = GetParam().arrange(paths);
    // The usage cases pass no argument, one or three, so a missing one is taken as an empty
    // string.
    const std::string in = args.size() > 0 ? args[0] : "";
    const std::string out = args.size() > 1 ? args[1] : "";
    // Asked after arrange, so that a file or link the case has just made counts. A folder, a
    // device or a missing path gives false.
    const bool output_is_file = is_regular_file(out);
    const std::string output_before = output_is_file ? read_file(out) : "";

    const RunResult run = run_hdfmdx(args);

    // text_mode is applied before the paths go in, so it can't alter them.
    std::string err = text_mode(GetParam().err);
    replace_all(err, "{in}", in);
    replace_all(err, "{out}", out);
    EXPECT_EQ(run.status, GetParam().status);
    EXPECT_EQ(run.err, err);
    switch (GetParam().console) {
    case Console::Usage: EXPECT_EQ(run.out, usage); break;
    case Console::Announced: EXPECT_EQ(run.out, announced(in, out)); break;
    case Console::Finished: EXPECT_EQ(run.out, finished(in, out)); break;
    }
    switch (GetParam().outcome) {
    // Looks at the usual output path instead of the second argument, which is empty when fewer
    // than two were given.
    case Outcome::NoOutput: EXPECT_FALSE(file_exists(paths.output)) << "output created"; break;
    case Outcome::Empty: EXPECT_EQ(read_file(out), ""); break;
    case Outcome::Metadata: EXPECT_EQ(read_file(out), text_mode(metadata)); break;
    case Outcome::Untouched:
        if (output_is_file) {
            EXPECT_EQ(read_file(out), output_before);
        }
        break;
    }
    // Holds for every case, including those where the output path leads to the input itself.
    EXPECT_EQ(read_file(paths.input), input_before) << "the input changed";
}

INSTANTIATE_TEST_SUITE_P(Cases, Run, testing::ValuesIn(run_cases()),
                         [](const testing::TestParamInfo<RunCase> &info) { return info.param.title; });

// A run cut short in the middle of a granule by Ctrl-C, SIGTERM or SIGHUP
// removes the output it truncated and ends by that signal, as a shell
// sees it (status 128 + n). Not the Windows and WebAssembly builds, whose
// runs keep what they wrote (HDFMDX_TEST_INTERRUPTED=keeps says so).
class Interrupted : public testing::TestWithParam<int> {};

TEST_P(Interrupted, RemovesTheOutputAndEndsByTheSignal)
{
    const char *interrupted = std::getenv("HDFMDX_TEST_INTERRUPTED");
    if (interrupted != nullptr && std::string(interrupted) == "keeps")
        GTEST_SKIP() << "this build leaves an interrupted output";
    const ScratchDir dir;
    const std::string input = dir.path("large.hdf");
    const std::string output = dir.path("large.met");
    // The first group's text is long so that part of it reaches the file early; the archive chunk
    // belongs to the last group, which leaves something to read when the signal comes.
    FixtureGranule granule{{text_attribute("CollectionMetadata.0", std::string(65535, 'c')),
                            text_attribute("ArchiveMetadata.0", "archive")},
                           {}};
    // The data sets carry no metadata and so add nothing to the output, but they give HDF4 much
    // more to read, which keeps the run going long enough to be interrupted.
    for (int i = 0; i < 2000; ++i)
        granule.data_sets.push_back({"Band_" + std::to_string(i), DFNT_INT16, {4, 4}, {}, false});
    ASSERT_TRUE(write_granule(input, granule));
    // At 16 bytes the old output is far below the 4096 the wait below looks for, so it can't be
    // mistaken for new text.
    write_file(output, "an older output\n");

    // The first group's text reaches the file while the later groups are
    // still to be read: that is the middle of the run.
    const RunResult run = run_hdfmdx({input, output}, 60, {}, [&](pid_t pid) {
        struct stat status;
        // Looks about once a millisecond, for a minute or somewhat more; after that the signal is
        // sent anyway, so the wait can't hang.
        for (int wait = 0; wait < 60000; ++wait) {
            if (stat(output.c_str(), &status) == 0 && status.st_size >= 4096)
                break;
            usleep(1000);
        }
        kill(pid, GetParam());
    });
    // What the standard output still held in its buffer is lost with the process.
    EXPECT_EQ(run.signal, GetParam());
    // The closing message would mean that the run got to its end before the signal took effect.
    EXPECT_EQ(run.out.find("Finished."), std::string::npos);
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(file_exists(output)) << "an interrupted run left its output";
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int> &info) {
                             // Turns the signal numbers into readable test names. SIGHUP is simply
                             // what remains, so a fourth signal in the list would need a name of
                             // its own here, or two tests would be called Hangup.
                             return info.param == SIGINT ? "Interrupt" : info.param == SIGTERM ? "Terminate" : "Hangup";
                         });

// Nothing written means nothing lost: an empty extraction to a full device succeeds.
TEST(Run, NothingToWriteToFullDeviceSucceeds)
{
    const ScratchDir dir;
    const std::string input = dir.path("empty.hdf");
    ASSERT_TRUE(write_granule(input, {}));
    // Writing even one byte to /dev/full fails, so status 0 shows that no output was written.
    // OutputDeviceFull in the table above is the counterpart with metadata, and ends with status
    // 1.
    const RunResult run = run_hdfmdx({input, "/dev/full"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, finished(input, "/dev/full"));
    EXPECT_EQ(run.err, "");
}

// A folder without write permission refuses the output, unless the tests
// run as root, who writes everywhere.
TEST(Run, OutputFolderWithoutWritePermission)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root, which may write in any folder";
    const ScratchDir dir;
    const std::string input = dir.path("granule.hdf");
    ASSERT_TRUE(write_granule(input, {{text_attribute("CoreMetadata.0", "core")}, {}}));
    const std::string locked = dir.path("locked");
    // Mode 0500 lets the owner list and enter the folder but not create files in it, so opening
    // the output fails although its path is valid.
    ASSERT_EQ(mkdir(locked.c_str(), 0500), 0);
    const std::string output = locked + "/out.met";
    const RunResult run = run_hdfmdx({input, output});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, announced(input, output));
    EXPECT_EQ(run.err, text_mode("Unable to open output file " + output + " \n"));
    EXPECT_FALSE(file_exists(output));
}

} // namespace
