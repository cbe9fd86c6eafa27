// End-to-end tests of hdfmdx-json: the built program on granules the
// fixture writer makes and on texts written here, status, standard output
// and standard error checked together.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "built.h"
#include "fixture_writer.h"
#include "metadata/file_documents.h"
#include "run_tool.h"

namespace {

using namespace std::string_literals;

// The arguments exclude the program's own name and go straight to the program with no shell
// between, so a blank or a leading dash in a file name reaches it as written. Tests that need a
// redirection go through run_json_in_shell instead.
RunResult run_json(const std::vector<std::string> &args)
{
    return run_program(built::hdfmdx_json, args);
}

// hdfmdx-json on the text at path, with the shell's redirections around it.
RunResult run_json_in_shell(const std::string &before, const std::string &path, const std::string &after)
{
    // The parts join into one shell command: before "- <" with path P gives hdfmdx-json - <'P',
    // and after " >/dev/full" gives hdfmdx-json 'P' >/dev/full. Only the path is quoted, so it
    // must hold no single quote, and before and after are left bare so that the shell acts on
    // their redirections.
    return run_program("/bin/sh", {"-c", std::string(built::hdfmdx_json) + " " + before + "'" + path + "'" + after});
}

// A FILE's plain line: its outcome (metadata, or none without documents),
// its documents, and the members after them.
std::string line(const std::string &file, const std::string &documents, const std::string &after = "")
{
    // The order of the two tests matters: a FILE with errors counts as partial even though it also
    // has documents, so after is looked at first. A FILE that lost its whole text is "failed" and
    // has another shape, which callers build themselves.
    const std::string outcome = !after.empty() ? "partial" : documents.empty() ? "none" : "metadata";
    // The tests compare this text byte for byte, so the order of the members is part of what is
    // checked. Nothing is escaped or separated here: documents must be finished JSON, and a
    // nonempty after must bring its own leading comma, as in ,"unparsed":[...].
    return "{\"file\":\"" + file + "\",\"outcome\":\"" + outcome + "\",\"documents\":[" + documents + "]" + after +
           "}\n";
}

// A granule's groups come out in order, each tagged with its group and the
// attributes it was read from: hdfmdx's three first, their chunks one text;
// then the other ECS attributes by kind, current before Old, each spelling
// a text of its own, the bare name first; an absent group gives no
// document, and a name that is none of these is not read.
TEST(JsonGranule, GroupsInOrderEachItsOwnDocument)
{
    const ScratchDir dir;
    const std::string granule = dir.path("g.hdf");
    // The attributes are written out of order on purpose, with StructMetadata first and
    // CoreMetadata.1 before CoreMetadata.0, so the order of the output has to come from the
    // program. The chunks split a statement: "B " and "= \"two\"" parse only when joined in number
    // order, and "C " and "= 2" only when the bare name goes before coremetadata.1. Reading
    // CoreMetadata.10 or CoreMetadataX would put a name "not" in the output.
    ASSERT_TRUE(write_granule(granule, {{text_attribute("StructMetadata.0", "S = 1\n"),
                                         text_attribute("OldCoreMetadata.0", "O = 1\n"),
                                         text_attribute("ArchiveMetadata.0", "A = 1\nEND\n"),
                                         text_attribute("coremetadata.1", "= 2\n"),
                                         text_attribute("CoreMetadata.1", "= \"two\"\nEND\n"),
                                         text_attribute("CoreMetadata.0", "B "),
                                         text_attribute("CoreMetadata.10", "not = read\n"),
                                         text_attribute("coremetadata", "C "),
                                         text_attribute("ProductMetadata.0", "P = 1\n"),
                                         text_attribute("CoreMetadataX", "not = read\n")},
                                        {}}));
    const RunResult run = run_json({granule});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // The attributes member lists the chunks in the order they were joined, not the order in the
    // granule. CollectionMetadata and ArchiveMetadata's older spellings were not written, and no
    // empty document stands in for them.
    EXPECT_EQ(run.out,
              line(granule,
                   R"({"group":"CoreMetadata","attributes":["CoreMetadata.0","CoreMetadata.1"],"metadata":{"B":["two"]}},)"
                   R"({"group":"ArchiveMetadata","attributes":["ArchiveMetadata.0"],"metadata":{"A":[1]}},)"
                   R"({"group":"coremetadata","attributes":["coremetadata","coremetadata.1"],"metadata":{"C":[2]}},)"
                   R"({"group":"OldCoreMetadata","attributes":["OldCoreMetadata.0"],"metadata":{"O":[1]}},)"
                   R"({"group":"ProductMetadata","attributes":["ProductMetadata.0"],"metadata":{"P":[1]}},)"
                   R"({"group":"StructMetadata","attributes":["StructMetadata.0"],"metadata":{"S":[1]}})"));
}

// The kinds of error the program can write are the ones its schema allows
// and docs/json.md's table explains, no more and no fewer.
TEST(JsonFiles, ErrorKindsAreTheDocumentedOnes)
{
    // The three lists are compared as vectors, so the schema and the table must name the kinds in
    // the order of error_kind_names as well as name the same ones. A new kind has to go into the
    // same place in all three.
    const std::vector<std::string> program(std::begin(error_kind_names), std::end(error_kind_names));
    const std::string schema = read_file(HDFMDX_DOCS "/hdfmdx-json.schema.json");
    // The key is matched with exactly this spacing, and its first occurrence in the schema is
    // taken. Reformatting the schema, or putting another "kind" enumeration before this one,
    // changes what the test reads.
    const std::string key = "\"kind\": {\"enum\": [";
    const std::size_t begin = schema.find(key);
    // This has to end the test when the key is not found: begin would be npos, adding the key's
    // length would wrap round to a small position, and unrelated text would be parsed as the list.
    ASSERT_NE(begin, std::string::npos);
    std::vector<std::string> schema_kinds;
    // The search for ']' can start at begin because the key itself holds none, so the first one
    // found closes the list. Taking off begin and the key's length leaves the text between the
    // brackets.
    const std::string list = schema.substr(begin + key.size(), schema.find(']', begin) - begin - key.size());
    // at stands on an opening quote. The inner find gives the closing quote, and the search from
    // one past it gives the next opening quote: in "a", "b" at goes from 0, past the closing quote
    // at 2, to 5. Quotes must come in pairs, since a closing quote that is not found would send
    // the search back to the start.
    for (std::size_t at = list.find('"'); at != std::string::npos; at = list.find('"', list.find('"', at + 1) + 1))
        schema_kinds.push_back(list.substr(at + 1, list.find('"', at + 1) - at - 1));
    EXPECT_EQ(schema_kinds, program);

    const std::string docs = read_file(HDFMDX_DOCS "/json.md");
    std::size_t row = docs.find("| `kind` | `message` |");
    ASSERT_NE(row, std::string::npos);
    std::vector<std::string> documented;
    // From the header row, one newline leads to the separator row and a second to the first row of
    // data. The table ends at the first line that does not begin with | and a backquote. The kind
    // is then the text from the third character of the row up to the next backquote.
    for (row = docs.find('\n', docs.find('\n', row) + 1) + 1; docs.compare(row, 3, "| `") == 0;
         row = docs.find('\n', row) + 1)
        documented.push_back(docs.substr(row + 3, docs.find('`', row + 3) - row - 3));
    EXPECT_EQ(documented, program);
}

// A classic netCDF file with one global attribute of characters, as
// HDF4's SD interface reads it.
std::string netcdf_with_attribute(const std::string &name, const std::string &value)
{
    // A number as four bytes, highest first, the way netCDF's classic format stores it: 12 becomes
    // 00 00 00 0C. The braces build the string from a list of characters, so its zero bytes are
    // kept rather than taken as an end.
    const auto word = [](std::uint32_t n) {
        return std::string{char(n >> 24), char(n >> 16 & 0xff), char(n >> 8 & 0xff), char(n & 0xff)};
    };
    // Names and values are filled with zero bytes to a multiple of four. "CoreMetadata.0" has 14
    // characters, so (4 - 2) % 4 adds 2. The outer % 4 makes the filling 0 and not 4 when the
    // length is already a multiple.
    const auto padded = [](std::string bytes) { return bytes.append((4 - bytes.size() % 4) % 4, '\0'); };
    // The parts follow the order of a classic netCDF header: no records, an absent list of
    // dimensions, a list of one attribute (tag 12) of type character (2), and an absent list of
    // variables. The two lengths are those of the unpadded texts; counting the padding would put
    // zero bytes into the name or the value.
    return "CDF\x01"s + word(0) + word(0) + word(0) + word(12) + word(1) + word(std::uint32_t(name.size())) +
           padded(name) + word(2) + word(std::uint32_t(value.size())) + padded(value) + word(0) + word(0);
}

// Every FILE has its line, in order: its documents, or the reason it has
// none (what the file is, found from its first bytes, or where its text
// goes wrong, positions counted as in the text hdfmdx writes), each
// message once on the standard error stream; any line with an error makes
// the status 1.
TEST(JsonFiles, EachFileItsDocumentsOrItsReason)
{
    const ScratchDir dir;
    const std::string granule = dir.path("good.hdf");
    ASSERT_TRUE(write_granule(granule, {{text_attribute("CoreMetadata.0", "A = 1\nEND\n")}, {}}));
    const std::string good_line = R"({"group":"CoreMetadata","attributes":["CoreMetadata.0"],"metadata":{"A":[1]}})";
    const std::string bare = dir.path("bare.hdf");
    // HDFEOSVersion is a global attribute but none of the metadata groups, so this granule opens
    // and reads well yet has no documents. It stands for the outcome "none", which is no error and
    // leaves the status 0.
    ASSERT_TRUE(write_granule(bare, {{text_attribute("HDFEOSVersion", "HDFEOS_V2.17")}, {}}));
    const std::string bad_struct = dir.path("struct.hdf");
    // The second line has two blanks and then '=' where a name should stand, hence the expected
    // position 2:3.
    ASSERT_TRUE(write_granule(bad_struct, {{text_attribute("StructMetadata.0", "GROUP = S\n  = 1\n")}, {}}));
    const std::string bad_text = dir.path("bad.hdf");
    ASSERT_TRUE(write_granule(bad_text, {{text_attribute("CoreMetadata.0", "A = 1\nEND\n"),
                                          text_attribute("CoreMetadata.1", "GROUP = G\n  X = \nEND_GROUP = G\n")},
                                         {}}));
    // Texts that do not parse, each lost alone: the documents before the
    // error kept, positions running on past them through hdfmdx's three.
    const std::string partial = dir.path("partial.hdf");
    ASSERT_TRUE(write_granule(partial, {{text_attribute("CollectionMetadata.0", "GROUP = G\n  X = \nEND_GROUP = G\n"),
                                         text_attribute("CoreMetadata.0", "A = 1\nEND\n"),
                                         text_attribute("ArchiveMetadata.0", "B = 1\nEND\nC = \nEND\n"),
                                         text_attribute("coremetadata", "D = 1\n"),
                                         text_attribute("SubsetMetadata", "GROUP = SUBSET\nEND GROUP = SUBSET\nEND\n")},
                                        {}}));
    const std::string lost_core = dir.path("lost.hdf");
    // The same faulty text as partial's CollectionMetadata, but with nothing else in the granule
    // to read. With no document left the outcome is "failed" rather than "partial", and the
    // position moves from an "unparsed" list into the error itself.
    ASSERT_TRUE(write_granule(lost_core, {{text_attribute("CoreMetadata.0", "GROUP = G\n  X = \nEND_GROUP = G\n")}, {}}));
    const std::string cut = dir.path("cut.hdf");
    // The first 200 bytes keep the signature, so the file is still recognised as HDF4, while what
    // the library needs further on is gone. This separates "damaged HDF4" from "not HDF4".
    write_file(cut, read_file(granule).substr(0, 200));
    const std::string netcdf = dir.path("wmi.nc");
    // The attribute's name and value are those of good.hdf, so the expected line can reuse
    // good_line: a netCDF file read through HDF4 must give the same document as an HDF4 granule.
    write_file(netcdf, netcdf_with_attribute("CoreMetadata.0", "A = 1\nEND\n"));
    const std::string cut_netcdf = dir.path("cut.nc");
    // The s suffix keeps the zero bytes: the file is 6 bytes long. Without it the literal would
    // end at the first zero and be 4 bytes. The other signatures written below depend on the
    // suffix in the same way.
    write_file(cut_netcdf, "CDF\x01\0\0"s);
    const std::string hdf5 = dir.path("file.h5");
    write_file(hdf5, "\x89HDF\r\n\x1a\n\0\0\0\0"s);
    const std::string blocked_hdf5 = dir.path("blocked.he5");
    // An HDF5 signature and nothing after it: what a build that reads
    // HDF-EOS5 makes of it, or one that does not.
    const std::string hdf5_signature_alone = HDFMDX_READS_EOS5 ? "not a readable HDF5 file (cut short or damaged)"
                                                               : "an HDF5 file (HDF-EOS5 or netCDF-4), not HDF4";
    // HDF5 lets a file begin with a block of the user's own, in which case the signature stands at
    // byte 512 or a later doubling of it. A check of the first bytes alone would take this file
    // for a text of blanks.
    write_file(blocked_hdf5, std::string(512, ' ') + "\x89HDF\r\n\x1a\n\0\0\0\0"s);
    const std::string empty = dir.path("zero.hdf");
    write_file(empty, "");
    const std::string folder = dir.path("folder.hdf");
    // The folder is named like a granule, so the name's ending cannot settle what it is. The mkdir
    // is asserted because the case would otherwise report an absent file.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string missing = dir.path("missing.hdf");
    // Not a file here; named as a URL, it is said to be one.
    const std::string url = "https://example.org/MOD09GA/g.hdf";
    // Nothing is created under this name, so it is looked up as a relative path and not found. The
    // kind stays "missing", as for a plain name, and only the message is longer.
    const std::string url_missing =
        "no such file: a URL, which this program does not fetch (read it with the Python package, serve it with --ranges-from, or give it to the page)";
    const std::string met = dir.path("good.met");
    write_file(met, "A = 1\n");
    // "Dear" is taken as the name of a statement, after which '=' must follow. The token found
    // instead begins at column 6, after four letters and a blank, and ends before the comma, so
    // the message names 'reader'.
    const std::string letter = dir.path("letter.txt");
    write_file(letter, "Dear reader,\n");
    const std::string open_text = dir.path("open.met");
    write_file(open_text, "GROUP = INVENTORYMETADATA\n  OBJECT = X\n");

    // line is the expected standard output and message the expected standard error. An empty
    // message also means that the status must be 0, so a case that writes a warning without
    // failing would not fit this table.
    struct Case {
        std::string path, line, message;
    };
    const auto error = [](const std::string &path, const std::string &kind, const std::string &message) {
        return "{\"file\":\"" + path + "\",\"outcome\":\"failed\",\"error\":{\"kind\":\"" + kind +
               "\",\"message\":\"" + message + "\"}}\n";
    };
    // Like error, for texts that fail at a position. The line and column are numbers in the JSON,
    // so they stand without quotes, and they must agree with the path:line:column that begins the
    // message on the standard error stream.
    const auto text_error = [](const std::string &path, const std::string &message, int at_line, int column) {
        return "{\"file\":\"" + path + "\",\"outcome\":\"failed\",\"error\":{\"kind\":\"text\",\"message\":\"" +
               message + "\",\"line\":" + std::to_string(at_line) + ",\"column\":" + std::to_string(column) + "}}\n";
    };
    // Where a group is named, it follows the message as " in GROUP" on the standard error stream,
    // as for bad_text, partial and bad_struct. The failed CoreMetadata of lost_core and the plain
    // metadata texts carry no such ending. Paths and messages are put into the JSON unescaped, so
    // they must hold no double quote or backslash.
    const std::vector<Case> cases = {
        {granule, line(granule, good_line), ""},
        {bare, line(bare, ""), ""},
        {bad_text,
         line(bad_text, R"({"group":"CoreMetadata","attributes":["CoreMetadata.0","CoreMetadata.1"],"metadata":{"A":[1]}})",
              R"(,"unparsed":[{"group":"CoreMetadata","attributes":["CoreMetadata.0","CoreMetadata.1"],)"
              R"("message":"found 'END_GROUP', expected a value","line":5,"column":1}])"),
         bad_text + ":5:1: found 'END_GROUP', expected a value in CoreMetadata\n"},
        {partial,
         line(partial,
              R"({"group":"CoreMetadata","attributes":["CoreMetadata.0"],"metadata":{"A":[1]}},)"
              R"({"group":"ArchiveMetadata","attributes":["ArchiveMetadata.0"],"metadata":{"B":[1]}},)"
              R"({"group":"coremetadata","attributes":["coremetadata"],"metadata":{"D":[1]}})",
              R"(,"unparsed":[{"group":"CollectionMetadata","attributes":["CollectionMetadata.0"],)"
              R"("message":"found 'END_GROUP', expected a value","line":3,"column":1},)"
              R"({"group":"ArchiveMetadata","attributes":["ArchiveMetadata.0"],)"
              R"("message":"found 'END', expected a value","line":9,"column":1},)"
              R"({"group":"SubsetMetadata","attributes":["SubsetMetadata"],)"
              R"("message":"found 'END', expected 'END_GROUP' for SUBSET","line":2,"column":1}])"),
         partial + ":3:1: found 'END_GROUP', expected a value in CollectionMetadata\n" + partial +
             ":9:1: found 'END', expected a value in ArchiveMetadata\n" + partial +
             ":2:1: found 'END', expected 'END_GROUP' for SUBSET in SubsetMetadata\n"},
        {lost_core, text_error(lost_core, "found 'END_GROUP', expected a value", 3, 1),
         lost_core + ":3:1: found 'END_GROUP', expected a value\n"},
        {bad_struct,
         "{\"file\":\"" + bad_struct +
             "\",\"outcome\":\"failed\",\"error\":{\"kind\":\"text\",\"message\":\"found '=', expected a statement or "
             "'END_GROUP'\",\"line\":2,\"column\":3,\"group\":\"StructMetadata\"}}\n",
         bad_struct + ":2:3: found '=', expected a statement or 'END_GROUP' in StructMetadata\n"},
        {cut, error(cut, "hdf4", "not a readable HDF4 file (cut short or damaged)"),
         cut + ": not a readable HDF4 file (cut short or damaged)\n"},
        {netcdf, line(netcdf, good_line), ""},
        {cut_netcdf, error(cut_netcdf, "netcdf", "a netCDF file that HDF4 cannot read"),
         cut_netcdf + ": a netCDF file that HDF4 cannot read\n"},
        {hdf5, error(hdf5, "hdf5", hdf5_signature_alone), hdf5 + ": " + hdf5_signature_alone + "\n"},
        {blocked_hdf5, error(blocked_hdf5, "hdf5", hdf5_signature_alone),
         blocked_hdf5 + ": " + hdf5_signature_alone + "\n"},
        {empty, error(empty, "empty", "an empty file (0 bytes)"), empty + ": an empty file (0 bytes)\n"},
        {folder, error(folder, "folder", "a folder, not a file"), folder + ": a folder, not a file\n"},
        {missing, error(missing, "missing", "no such file"), missing + ": no such file\n"},
        {url, error(url, "missing", url_missing), url + ": " + url_missing + "\n"},
        {met, line(met, R"({"group":null,"metadata":{"A":[1]}})"), ""},
        {letter, text_error(letter, "found 'reader', expected '=' after Dear", 1, 6),
         letter + ":1:6: found 'reader', expected '=' after Dear\n"},
        {open_text, text_error(open_text, "found the end of the text, expected 'END_OBJECT' for X", 3, 1),
         open_text + ":3:1: found the end of the text, expected 'END_OBJECT' for X\n"},
    };
    std::vector<std::string> paths;
    std::string out, err;
    for (const Case &c : cases) {
        paths.push_back(c.path);
        out += c.line;
        err += c.message;
        // Each FILE is run alone first and then with the others. The sums of the expected lines
        // and messages must equal the output of the joint run, which shows that a FILE's failure
        // changes neither the lines around it nor the positions counted in the next text.
        const RunResult alone = run_json({c.path});
        EXPECT_EQ(alone.status, c.message.empty() ? 0 : 1) << c.path;
        EXPECT_EQ(alone.out, c.line);
        EXPECT_EQ(alone.err, c.message);
    }
    const RunResult run = run_json(paths);
    // A single FILE with an error is enough for this status, though the run also holds FILEs that
    // gave 0 alone and goes on past the first failure.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, out);
    EXPECT_EQ(run.err, err);
}

// The standard input is a FILE named -.
TEST(JsonFiles, StandardInput)
{
    const ScratchDir dir;
    const std::string text = dir.path("in.met");
    write_file(text, "GROUP = G\nEND_GROUP = G\nEND\n");
    // The shell opens the file and the program sees only the argument "-", so the expected "file"
    // member is "-" and not the path.
    const RunResult run = run_json_in_shell("- <", text, "");
    EXPECT_EQ(run.status, 0);
    // A group without statements still gives a value: an object that holds only its "@kind". The
    // list around it is there for a name that occurs once too, as with the plain values elsewhere.
    EXPECT_EQ(run.out, line("-", R"({"group":null,"metadata":{"G":[{"@kind":"GROUP"}]}})"));
}

// The options: help and version on the standard output; no FILE or an
// unknown option is a usage error; after --, a FILE may begin with -.
TEST(JsonFiles, OptionsAndUsage)
{
    const std::string usage = "usage: hdfmdx-json [--stac | --umm-g | --summary | --stac-collection]\n"
                              "                   [--outcomes=PATH]\n"
                              "                   [--ranges-from=FD [--no-read-ahead]] [--] FILE...\n"
                              "       hdfmdx-json --help | --version\n";
    const ScratchDir dir;
    write_file(dir.path("-x.met"), "A = 1\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    // Where the command line is refused, the standard error stream shows no complaint about a.hdf,
    // which nothing here creates, so options must be checked before a FILE is opened. A second
    // record option is refused as unknown, so one run writes one kind of record. "--ranges-from=x"
    // is not a number and gets the usage text, while 99 is well formed but names no open
    // descriptor and gets a message without it; this relies on the child not inheriting a
    // descriptor 99.
    const std::vector<Case> cases = {
        {{}, 2, "", usage},
        {{"--"}, 2, "", usage},
        {{"--help"}, 0,
         usage + "Writes the metadata of each FILE (a granule, a metadata text, or - for the standard\n"
                 "input) as one JSON line, its documents or the reason it has none; with --stac,\n"
                 "--umm-g or --summary, its STAC Item, UMM-G record or flat summary instead, and\n"
                 "nothing for a FILE without one; with --stac-collection, when the run ends, the STAC\n"
                 "Collection of each collection among the FILEs' Items. --outcomes writes each FILE's\n"
                 "outcome to PATH as a line. With --ranges-from, each FILE is a name whose bytes the\n"
                 "parent serves over descriptor FD.\n",
         ""},
        {{"--version"}, 0, "hdfmdx-json " HDFMDX_VERSION "\n", ""},
        {{"--verbose", "a.hdf"}, 2, "",
         "hdfmdx-json: unknown option --verbose (a FILE that begins with - goes after --)\n" + usage},
        {{"--stac", "--umm-g", "a.hdf"}, 2, "",
         "hdfmdx-json: unknown option --umm-g (a FILE that begins with - goes after --)\n" + usage},
        {{"--summary"}, 2, "", usage},
        {{"--no-read-ahead", "a.hdf"}, 2, "", usage},
        {{"--ranges-from=x", "a.hdf"}, 2, "",
         "hdfmdx-json: unknown option --ranges-from=x (a FILE that begins with - goes after --)\n" + usage},
        {{"--ranges-from=99", "a.hdf"}, 2, "", "hdfmdx-json: --ranges-from=99: no such open descriptor\n"},
        {{"--outcomes=", "a.hdf"}, 2, "",
         "hdfmdx-json: unknown option --outcomes= (a FILE that begins with - goes after --)\n" + usage},
        {{"--summary", "--", dir.path("-x.met")}, 0, "{\"file\":\"" + dir.path("-x.met") + "\",\"id\":\"-x.met\",\"footprint_kind\":\"none\"}\n", ""},
        {{"--", dir.path("-x.met")}, 0, line(dir.path("-x.met"), R"({"group":null,"metadata":{"A":[1]}})"), ""},
    };
    for (const Case &c : cases) {
        const RunResult run = run_json(c.args);
        // The first case has no arguments, so its label must not touch args[0].
        EXPECT_EQ(run.status, c.status) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

// The records of one granule in either dialect (MODIS's upper-case OBJECTs
// with VALUE, TRMM's mixed case with Value and ';'), and of its text: the
// summary's fields are the text's values, times in RFC 3339; the STAC Item
// and UMM-G record come with them; one end of a range alone is a single
// time. The standard output holds records alone: a granule without
// metadata (StructMetadata holds none for a record) gives none and status 0, metadata without a time no STAC Item
// and status 1, each with its message on the standard error stream.
TEST(JsonRecords, SummaryStacAndUmmGOfEitherDialect)
{
    const ScratchDir dir;
    // The values are written in different ways to test their rewriting. "2008-296" is day 296 of a
    // leap year, where September ends on day 274, so it is October 22. "23:25" gains seconds and
    // becomes 23:25:00Z, while the fraction in the beginning time is kept as six digits. The ring
    // runs from 170.5 to -170.5 degrees of longitude, 19 degrees across the antimeridian and not
    // 341 the other way.
    const std::string modis = "GROUP = INVENTORYMETADATA\n"
                              "  OBJECT = LOCALGRANULEID\n    VALUE = \"G.hdf\"\n  END_OBJECT = LOCALGRANULEID\n"
                              "  OBJECT = PRODUCTIONDATETIME\n    VALUE = \"2015-06-30T01:17:53.000Z\"\n"
                              "  END_OBJECT = PRODUCTIONDATETIME\n"
                              "  OBJECT = SHORTNAME\n    VALUE = \"MOD09GA\"\n  END_OBJECT = SHORTNAME\n"
                              "  OBJECT = VERSIONID\n    VALUE = 6\n  END_OBJECT = VERSIONID\n"
                              "  OBJECT = RANGEBEGINNINGDATE\n    VALUE = \"2008-296\"\n  END_OBJECT = RANGEBEGINNINGDATE\n"
                              "  OBJECT = RANGEBEGINNINGTIME\n    VALUE = \"11:55:00.000000\"\n"
                              "  END_OBJECT = RANGEBEGINNINGTIME\n"
                              "  OBJECT = RANGEENDINGDATE\n    VALUE = \"2008-10-22\"\n  END_OBJECT = RANGEENDINGDATE\n"
                              "  OBJECT = RANGEENDINGTIME\n    VALUE = \"23:25\"\n  END_OBJECT = RANGEENDINGTIME\n"
                              "  GROUP = GPOLYGON\n    OBJECT = GPOLYGONCONTAINER\n"
                              "      OBJECT = GRINGPOINTLONGITUDE\n        VALUE = (170.5, -170.5, -170.5, 170.5)\n"
                              "      END_OBJECT = GRINGPOINTLONGITUDE\n"
                              "      OBJECT = GRINGPOINTLATITUDE\n        VALUE = (10.0, 10.0, -10.0, -10.0)\n"
                              "      END_OBJECT = GRINGPOINTLATITUDE\n"
                              "    END_OBJECT = GPOLYGONCONTAINER\n  END_GROUP = GPOLYGON\n"
                              "  OBJECT = ADDITIONALATTRIBUTESCONTAINER\n"
                              "    OBJECT = ADDITIONALATTRIBUTENAME\n      VALUE = \"TileID\"\n"
                              "    END_OBJECT = ADDITIONALATTRIBUTENAME\n"
                              "    OBJECT = PARAMETERVALUE\n      VALUE = \"51014017\"\n    END_OBJECT = PARAMETERVALUE\n"
                              "  END_OBJECT = ADDITIONALATTRIBUTESCONTAINER\n"
                              "END_GROUP = INVENTORYMETADATA\nEND\n";
    // This text leaves out more than the other: no RangeEndingTime, so the end is midnight at the
    // start of 2000-10-04; no granule name, so the id is the file's name; and no production time,
    // so --umm-g has to fail on it while --summary succeeds.
    const std::string trmm = "OBJECT=RangeBeginningDate;\n\tValue=2000/10/03;\nEND_OBJECT=RangeBeginningDate;\n"
                             "OBJECT=RangeBeginningTime;\n\tValue=00:00:00;\nEND_OBJECT=RangeBeginningTime;\n"
                             "OBJECT=RangeEndingDate;\n\tValue=2000/10/04;\nEND_OBJECT=RangeEndingDate;\n"
                             "OBJECT=WestBoundingCoordinate;\n\tValue=-180;\nEND_OBJECT=WestBoundingCoordinate;\n"
                             "OBJECT=EastBoundingCoordinate;\n\tValue=180;\nEND_OBJECT=EastBoundingCoordinate;\n"
                             "OBJECT=NorthBoundingCoordinate;\n\tValue=40;\nEND_OBJECT=NorthBoundingCoordinate;\n"
                             "OBJECT=SouthBoundingCoordinate;\n\tValue=-40;\nEND_OBJECT=SouthBoundingCoordinate;\n";
    const std::string granule = dir.path("g.hdf");
    ASSERT_TRUE(write_granule(granule, {{text_attribute("CoreMetadata.0", modis)}, {}}));
    const std::string met = dir.path("g.met");
    // The text is the granule's own, under the same name with .met. It serves twice: as a FILE
    // whose summary differs from the granule's only in its path and size, and as the neighbour
    // that the granule's STAC Item must link.
    write_file(met, modis);
    const std::string tropical = dir.path("3B42.HDF");
    ASSERT_TRUE(write_granule(tropical, {{text_attribute("CoreMetadata.0", trmm)}, {}}));
    const std::string bare = dir.path("bare.hdf");
    ASSERT_TRUE(write_granule(bare, {{text_attribute("HDFEOSVersion", "HDFEOS_V2.17")}, {}}));
    const std::string half = dir.path("half.met");
    // Plain statements without OBJECT blocks are read too. Only the beginning is given, so the
    // summary repeats 2000-10-03T00:42:11.34Z as the end.
    write_file(half, "RangeBeginningDate = 2000/10/03\nRangeBeginningTime = \"00:42:11.34Z\"\n");
    const std::string structure = dir.path("structure.hdf");
    ASSERT_TRUE(write_granule(structure, {{text_attribute("StructMetadata.0", "GROUP = SwathStructure\nEND_GROUP\n")}, {}}));
    const std::string timeless = dir.path("timeless.hdf");
    ASSERT_TRUE(write_granule(timeless, {{text_attribute("ProductMetadata.0", "PID = 17766010\n")}, {}}));

    // The footprint is itself JSON inside a JSON string, hence the escaped quotes. The ring is cut
    // at 180 degrees into two closed rings of five points, one from 170.5 to 180.0 and one from
    // -180.0 to -170.5. Both run counterclockwise, although the text lists its corners clockwise.
    const std::string ring = R"({\"type\":\"MultiPolygon\",\"coordinates\":[[[[170.5,-10.0],[180.0,-10.0],)"
                             R"([180.0,10.0],[170.5,10.0],[170.5,-10.0]]],[[[-180.0,-10.0],[-170.5,-10.0],)"
                             R"([-170.5,10.0],[-180.0,10.0],[-180.0,-10.0]]]]})";
    // A negative size leaves the file_size member out, as expected for g.met, where the text's own
    // length is not the size of a granule. The rest is shared, so the granule and its text are
    // held to the same record.
    const auto summary = [&](const std::string &file, long size) {
        return "{\"file\":\"" + file +
               R"(","id":"G.hdf","short_name":"MOD09GA","version":"6","begin":"2008-10-22T11:55:00.000000Z",)"
               R"("end":"2008-10-22T23:25:00Z","footprint_kind":"antimeridian","west":170.5,"south":-10.0,)"
               R"("east":-170.5,"north":10.0,"footprint":")" +
               ring + R"(","production":"2015-06-30T01:17:53.000Z",)" +
               (size >= 0 ? "\"file_size\":" + std::to_string(size) + "," : std::string()) +
               "\"psa:TileID\":\"51014017\"}\n";
    };
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    // The word struct is needed because stat is also the name of the function called below it. The
    // size is taken from the file system and not written as a number, so a change in how the
    // fixture is laid out does not break the test.
    struct stat granule_stat {};
    ASSERT_EQ(stat(granule.c_str(), &granule_stat), 0);
    // The statuses draw a line between having nothing to describe and failing to describe it: bare
    // and structure have no metadata and give 0 with a message, while timeless and tropical have
    // metadata that lacks something the record needs and give 1. The label below uses args[1], so
    // a case must have an option and a FILE.
    const std::vector<Case> cases = {
        {{"--summary", granule}, 0, summary(granule, long(granule_stat.st_size)), ""},
        {{"--summary", met}, 0, summary(met, -1), ""},
        {{"--summary", tropical}, 0,
         "{\"file\":\"" + tropical +
             R"(","id":"3B42.HDF","begin":"2000-10-03T00:00:00Z","end":"2000-10-04T00:00:00Z",)"
             R"("footprint_kind":"rectangle","west":-180,"south":-40,"east":180,"north":40,"footprint":)"
             R"("{\"type\":\"Polygon\",\"coordinates\":[[[-180,-40],[180,-40],[180,40],[-180,40],[-180,-40]]]}",)"
             "\"file_size\":" + std::to_string(read_file(tropical).size()) + "}\n",
         ""},
        {{"--summary", half}, 0,
         "{\"file\":\"" + half +
             R"(","id":"half.met","begin":"2000-10-03T00:42:11.34Z","end":"2000-10-03T00:42:11.34Z","footprint_kind":"none"})"
             "\n",
         ""},
        {{"--stac", bare}, 0, "", bare + ": no metadata, so no record\n"},
        {{"--summary", structure}, 0, "", structure + ": no metadata, so no record\n"},
        {{"--stac", timeless}, 1, "", timeless + ": no time range in the metadata, which a STAC Item needs\n"},
        {{"--umm-g", tropical}, 1, "",
         tropical + ": no production time in the metadata, which a UMM-G record's provider dates need\n"},
    };
    for (const Case &c : cases) {
        const RunResult run = run_json(c.args);
        EXPECT_EQ(run.status, c.status) << c.args[1];
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
    // This Item is checked in pieces and its whole text is kept to compare with the joint run
    // below. Here and further on, rfind with position 0 can match only at the start of the text,
    // so a result of 0 means "begins with".
    const RunResult stac = run_json({"--stac", granule});
    EXPECT_EQ(stac.status, 0);
    // The granule's size under the File Info extension; its collection
    // SHORTNAME_VERSION, linked as the Collection beside its Items' folder.
    EXPECT_EQ(stac.out.rfind(R"({"type":"Feature","stac_version":"1.0.0","stac_extensions":)"
                             R"(["https://stac-extensions.github.io/file/v2.1.0/schema.json"],"id":"G.hdf",)"
                             R"("collection":"MOD09GA_6",)",
                             0),
              0u)
        << stac.out;
    EXPECT_NE(stac.out.find(R"("links":[{"rel":"collection","href":"../collection.json","type":"application/json"}],)"),
              std::string::npos);
    EXPECT_NE(stac.out.find(R"("roles":["data"],"file:size":)" + std::to_string(granule_stat.st_size) + "}"),
              std::string::npos);
    // The west value is greater than the east one, which is how a box across the antimeridian is
    // written. With a range of times, "datetime" is null and the start and end carry it.
    EXPECT_NE(stac.out.find(R"("bbox":[170.5,-10.0,-170.5,10.0],"properties":{"datetime":null,)"
                            R"("start_datetime":"2008-10-22T11:55:00.000000Z","end_datetime":"2008-10-22T23:25:00Z")"),
              std::string::npos);
    // The data asset links the path as a relative URI reference; the
    // metadata asset is there where the .met beside it is (g.met, here).
    EXPECT_NE(stac.out.find(R"("assets":{"data":{"href":")" + granule + R"(","title":"g.hdf",)"), std::string::npos);
    EXPECT_NE(stac.out.find(R"("metadata":{"href":")" + met + R"x(","title":"ECS metadata text (hdfmdx)")x"),
              std::string::npos);
    const std::string spaced = dir.path("3B42 copy.HDF");
    // A copy of the TRMM granule under a name with a blank. The link must write the blank as %20,
    // and since no .met lies beside this name the Item must have no metadata asset, the opposite
    // of the check on g.hdf.
    write_file(spaced, read_file(tropical));
    const RunResult tropical_stac = run_json({"--stac", spaced});
    EXPECT_NE(tropical_stac.out.find(R"("assets":{"data":{"href":")" + dir.path("3B42%20copy.HDF") + R"(",)"),
              std::string::npos) << tropical_stac.out;
    EXPECT_EQ(tropical_stac.out.find(R"("metadata":{"href")"), std::string::npos);
    const RunResult umm = run_json({"--umm-g", granule});
    EXPECT_EQ(umm.status, 0);
    EXPECT_EQ(umm.out.rfind(R"({"GranuleUR":"G.hdf","ProviderDates":[{"Date":"2015-06-30T01:17:53.000Z","Type":"Create"}],)"
                            R"("CollectionReference":{"ShortName":"MOD09GA","Version":"6"},)", 0), 0u)
        << umm.out;
    // Each FILE's outcome goes to the file --outcomes names, in the plain
    // line's shape without documents; the standard output keeps records
    // alone, a partial granule's record made of what was read.
    const std::string partial = dir.path("partial.hdf");
    // The main text is whole and the SubsetMetadata beside it breaks at its second line, so a full
    // record can be made while the outcome is still "partial".
    ASSERT_TRUE(write_granule(partial, {{text_attribute("CoreMetadata.0", modis),
                                         text_attribute("SubsetMetadata", "GROUP = SUBSET\nEND GROUP = SUBSET\n")},
                                        {}}));
    const std::string missing = dir.path("missing.hdf");
    const std::string outcomes = dir.path("outcomes.jsonl");
    // The five FILEs cover a record, no metadata, metadata without a time, a partial granule and
    // an absent file, in that order. The order is the one in which the messages and the lines of
    // the outcomes file are expected.
    const RunResult stream = run_json({"--stac", "--outcomes=" + outcomes, granule, bare, timeless, partial, missing});
    EXPECT_EQ(stream.status, 1);
    // The first line, with its newline, must equal the output of the run on the granule alone, so
    // sharing a run leaves an Item unchanged. What follows it has to begin a second Item, the
    // partial granule's, and the count of two newlines shows that the other three FILEs wrote
    // nothing.
    EXPECT_EQ(stream.out.substr(0, stream.out.find('\n') + 1), stac.out);
    EXPECT_EQ(stream.out.substr(stac.out.size()).rfind(R"({"type":"Feature","stac_version":"1.0.0",)", 0), 0u)
        << stream.out;
    EXPECT_EQ(std::count(stream.out.begin(), stream.out.end(), '\n'), 2);
    EXPECT_EQ(stream.err, bare + ": no metadata, so no record\n" + timeless +
                              ": no time range in the metadata, which a STAC Item needs\n" + partial +
                              ":2:1: found 'END', expected 'END_GROUP' for SUBSET in SubsetMetadata\n" +
                              missing + ": no such file\n");
    // members starts with the outcome's own value, quotes included, because the text before it
    // ends at the colon. Further members follow it with their commas.
    const auto said = [](const std::string &file, const std::string &members) {
        return "{\"file\":\"" + file + "\",\"outcome\":" + members + "}\n";
    };
    EXPECT_EQ(read_file(outcomes),
              said(granule, R"("metadata")") + said(bare, R"("none")") +
                  said(timeless, R"("failed","error":{"kind":"record","message":"no time range in the metadata, )"
                                 R"(which a STAC Item needs"})") +
                  said(partial, R"("partial","unparsed":[{"group":"SubsetMetadata","attributes":["SubsetMetadata"],)"
                                R"("message":"found 'END', expected 'END_GROUP' for SUBSET","line":2,"column":1}])") +
                  said(missing, R"("failed","error":{"kind":"missing","message":"no such file"})"));

    // A path that would lose data is refused before any FILE is read.
    const std::string granule_bytes = read_file(granule);
    // The first path is a FILE of the run. The second is not one in its run but exists and is
    // recognised as HDF4 by its content. The third lies in a folder that does not exist, so the
    // system's own error text is expected. All three end with status 2 and without a record or a
    // line of output.
    const std::vector<Case> refused = {
        {{"--stac", "--outcomes=" + granule, granule}, 2, "",
         "hdfmdx-json: --outcomes=" + granule + " is a FILE of the run\n"},
        {{"--outcomes=" + granule, met}, 2, "", "hdfmdx-json: --outcomes=" + granule + " is an HDF4 file\n"},
        {{"--outcomes=" + missing + "/o.jsonl", met}, 2, "",
         "hdfmdx-json: --outcomes=" + missing + "/o.jsonl: No such file or directory\n"},
    };
    for (const Case &c : refused) {
        const RunResult run = run_json(c.args);
        EXPECT_EQ(run.status, c.status) << c.args[0];
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
    // Opening the path for writing before the checks would already have emptied the granule, even
    // if the run then stopped with the right message. Comparing the bytes catches that.
    EXPECT_EQ(read_file(granule), granule_bytes);
}

// A version and a PSA's value are strings in the summary, as the text writes
// them, whether it writes a number, a word or several values: a data frame
// of any granules has one type a column.
TEST(JsonRecords, SummaryVersionsAndPsasAreTheirTextsAsStrings)
{
    const ScratchDir dir;
    struct Case {
        std::string version, psa, out;
    };
    // 12.50 keeps its last zero and -1e3 its exponent, which reading them as numbers would lose.
    // "006" keeps its zeros but not its quotes, and the list ("a", 3, "b") becomes a,3,b without
    // blanks. An empty VERSIONID leaves the version member out instead of giving an empty string.
    const std::vector<Case> cases = {
        {"6", "12.50", R"("version":"6","begin":"2000-01-01T00:00:00Z","end":"2000-01-01T00:00:00Z",)"
                       R"("footprint_kind":"none","psa:P":"12.50"})"},
        {"\"006\"", "\"A\"", R"("version":"006","begin":"2000-01-01T00:00:00Z","end":"2000-01-01T00:00:00Z",)"
                                  R"("footprint_kind":"none","psa:P":"A"})"},
        {"V2.1", "(\"a\", 3, \"b\")", R"("version":"V2.1","begin":"2000-01-01T00:00:00Z",)"
                                          R"("end":"2000-01-01T00:00:00Z","footprint_kind":"none","psa:P":"a,3,b"})"},
        {"\"\"", "-1e3", R"("begin":"2000-01-01T00:00:00Z","end":"2000-01-01T00:00:00Z",)"
                           R"("footprint_kind":"none","psa:P":"-1e3"})"},
    };
    for (const Case &c : cases) {
        const std::string path = dir.path("v.met");
        // One path is written over in each turn, so the id stays v.met. The text gives no end of
        // the range, and for that reason the expected end repeats the beginning.
        write_file(path, "SHORTNAME = \"S\"\nVERSIONID = " + c.version +
                             "\nRANGEBEGINNINGDATE = \"2000-01-01\"\nRANGEBEGINNINGTIME = \"00:00:00Z\"\n"
                             "OBJECT = ADDITIONALATTRIBUTESCONTAINER\nADDITIONALATTRIBUTENAME = \"P\"\n"
                             "PARAMETERVALUE = " +
                             c.psa + "\nEND_OBJECT = ADDITIONALATTRIBUTESCONTAINER\nEND\n");
        const RunResult run = run_json({"--summary", path});
        EXPECT_EQ(run.status, 0) << c.version;
        EXPECT_EQ(run.out, "{\"file\":\"" + path + R"(","id":"v.met","short_name":"S",)" + c.out + "\n") << c.version;
        EXPECT_EQ(run.err, "");
    }
}

// A text of MODIS's dialect: its time range and one G-ring (with its
// GRINGPOINTSEQUENCENO where sequence is given), and its bounding rectangle
// where rectangle is given.
std::string ring_text(const std::string &begin_date, const std::string &lons, const std::string &lats,
                      const std::string &sequence, const std::string &rectangle = "")
{
    // The value goes in as given, so the caller decides its type: "3" is a number, "\"3\"" a
    // string and "(1, 2)" a list. That is how one of the cases below can put a quoted "4" into a
    // sequence of numbers.
    const auto object = [](const std::string &name, const std::string &value) {
        return "OBJECT = " + name + "\n  VALUE = " + value + "\nEND_OBJECT = " + name + "\n";
    };
    std::string text = object("SHORTNAME", "\"MISR_AM1_GRP\"") + object("VERSIONID", "3") +
                       object("PRODUCTIONDATETIME", "\"2004-01-01T00:00:00Z\"") +
                       object("RANGEBEGINNINGDATE", "\"" + begin_date + "\"") +
                       object("RANGEBEGINNINGTIME", "\"18:32:43.000000Z\"") +
                       object("RANGEENDINGDATE", "\"2000-08-30\"") + object("RANGEENDINGTIME", "\"18:43:00Z\"") +
                       "GROUP = GPOLYGON\nOBJECT = GPOLYGONCONTAINER\n" + object("GRINGPOINTLONGITUDE", lons) +
                       object("GRINGPOINTLATITUDE", lats) +
                       (sequence.empty() ? "" : object("GRINGPOINTSEQUENCENO", sequence)) +
                       "END_OBJECT = GPOLYGONCONTAINER\nEND_GROUP = GPOLYGON\n";
    // rectangle holds west, south, east and north in that order, with commas and no blanks. In
    // "-180.0,75.5,180.0,90.0" the first comma is at 6, so the west is characters 0 to 5 and the
    // south starts at 7. For the last value no comma is found; the huge length that results makes
    // substr stop at the end of the text, and the position, wrapped to 0, is not used again.
    if (!rectangle.empty()) {
        const char *names[] = {"WESTBOUNDINGCOORDINATE", "SOUTHBOUNDINGCOORDINATE", "EASTBOUNDINGCOORDINATE",
                               "NORTHBOUNDINGCOORDINATE"};
        std::size_t at = 0;
        for (const char *name : names) {
            const std::size_t comma = rectangle.find(',', at);
            text += object(name, rectangle.substr(at, comma - at));
            at = comma + 1;
        }
    }
    return text + "END\n";
}

// A swath of blocks from north to south in MISR's way: each block's four
// corners written together, their places in the ring given by
// GRINGPOINTSEQUENCENO (580, 579, 2, 1, 578, 577, 4, 3, ... for 145
// blocks), down the swath's west side and back up its east side.
std::string blocks_text(int blocks)
{
    std::string lons, lats, sequence;
    const int n = 4 * blocks;
    for (int k = 0; k < blocks; ++k) {
        // Blocks lie 1.1 degrees apart, are 1 degree high and 4 wide, and move 0.1 degree east at
        // a time. For 145 blocks the last has k = 144: west -85.6, east -81.6, top -78.4, bottom
        // -79.4. With the first block's west of -100 and top of 80, these give the box expected of
        // misr.met.
        const double west = -100 + 0.1 * k, east = west + 4;
        const double top = 80 - 1.1 * k, bottom = top - 1;
        const double corner_lons[] = {east, east, west, west}, corner_lats[] = {top, bottom, bottom, top};
        // The places match the corners above by index: top east, bottom east, bottom west, top
        // west. With n = 580, block 0 gets 580, 579, 2, 1 and block 144 gets 292, 291, 290, 289.
        // So 1 to 290 go down the west side, 291 to 580 go up the east side, and each place is
        // used once. Taken as written, the points would cross the swath again at each block.
        const int places[] = {n - 2 * k, n - 2 * k - 1, 2 * k + 2, 2 * k + 1};
        for (int c = 0; c < 4; ++c) {
            // The three lists grow together, so testing one of them for the first value is enough.
            // to_string writes six decimals, and these reappear in the expected footprint box, as
            // in -100.000000.
            const char *comma = lons.empty() ? "" : ", ";
            lons += comma + std::to_string(corner_lons[c]);
            lats += comma + std::to_string(corner_lats[c]);
            sequence += comma + std::to_string(places[c]);
        }
    }
    return ring_text("2000-08-30T", "(" + lons + ")", "(" + lats + ")", "(" + sequence + ")");
}

// The records' footprints: the G-ring's points in the order of its
// GRINGPOINTSEQUENCENO, a sequence that is no such order the record's
// error; a bbox that holds the text's bounding rectangle as well as the
// ring (over a pole, the rectangle reaches past the ring's corners); and a
// date written as MISR writes it, "2000-08-30T".
TEST(JsonRecords, FootprintsInTheSequencesOrderHoldingTheRectangle)
{
    const ScratchDir dir;
    struct Case {
        std::string name, text;
        int status;
        std::string out, err; // out: the summary from "footprint_kind" on
    };
    // As written, the points are (10,0), (20,10), (20,0), (10,10), whose outline crosses itself.
    // The sequence (1, 3, 4, 2) gives each point its place, so the order becomes (10,0), (10,10),
    // (20,10), (20,0), a square. It does not list which point to take next.
    const std::string lons = "(10.0, 20.0, 20.0, 10.0)", lats = "(0.0, 10.0, 0.0, 10.0)";
    const std::string square = R"("footprint_kind":"polygon","west":10.0,"south":0.0,"east":20.0,"north":10.0,)"
                               R"("footprint":"{\"type\":\"Polygon\",\"coordinates\":[[[20.0,0.0],[20.0,10.0],)"
                               R"([10.0,10.0],[10.0,0.0],[20.0,0.0]]]}",)";
    const std::string wrong = "a G-ring's GRINGPOINTSEQUENCENO holds ";
    const std::string expected = ", where an order of its 4 points (1 to 4, each once) was expected\n";
    // The first two sequences walk the same square in opposite directions and must give one
    // footprint, since the ring is written counterclockwise either way. The next five break the
    // sequence by a repeat, a place past 4, a fraction, a wrong count and a string. In across.met
    // the box is a union: west 165.5 and south -12.5 come from the rectangle, east -170.0 from the
    // ring, and north 10.0 from both.
    const std::vector<Case> cases = {
        {"sequence.met", ring_text("2000-08-30", lons, lats, "(1, 3, 4, 2)"), 0, square, ""},
        {"reversed.met", ring_text("2000-08-30", lons, lats, "(4, 2, 1, 3)"), 0, square, ""},
        {"twice.met", ring_text("2000-08-30", lons, lats, "(1, 3, 3, 2)"), 1, "", "3 twice" + expected},
        {"past.met", ring_text("2000-08-30", lons, lats, "(1, 3, 5, 2)"), 1, "", "5" + expected},
        {"fraction.met", ring_text("2000-08-30", lons, lats, "(1, 3, 2.5, 2)"), 1, "", "2.5" + expected},
        {"short.met", ring_text("2000-08-30", lons, lats, "(1, 3, 2)"), 1, "", "3 numbers" + expected},
        {"word.met", ring_text("2000-08-30", lons, lats, "(1, 3, \"4\", 2)"), 1, "", "\"4\"" + expected},
        {"rectangle.met",
         ring_text("2000-08-30", "(-170.0, 170.0, 10.0, -90.0)", "(80.0, 80.0, 80.0, 80.0)", "", "-180.0,75.5,180.0,90.0"),
         0,
         R"("footprint_kind":"polar","west":-180.0,"south":75.5,"east":180.0,"north":90.0,)", ""},
        {"across.met",
         ring_text("2000-08-30", "(170.0, -170.0, -170.0, 170.0)", "(-10.0, -10.0, 10.0, 10.0)", "",
                   "165.5,-12.5,-175.0,10.0"),
         0, R"("footprint_kind":"antimeridian","west":165.5,"south":-12.5,"east":-170.0,"north":10.0,)", ""},
    };
    for (const Case &c : cases) {
        const std::string path = dir.path(c.name);
        write_file(path, c.text);
        const RunResult run = run_json({"--summary", path});
        EXPECT_EQ(run.status, c.status) << c.name;
        const std::string head = "{\"file\":\"" + path + "\",\"id\":\"" + c.name +
                                 R"(","short_name":"MISR_AM1_GRP","version":"3","begin":"2000-08-30T18:32:43.000000Z",)"
                                 R"("end":"2000-08-30T18:43:00Z",)";
        if (c.status == 0) {
            EXPECT_EQ(run.out.rfind(head, 0), 0u) << run.out;
            // The comparison covers only as many characters as the case gives, because other
            // members follow. The min keeps the start inside the output: substr throws when it
            // begins past the end, which would hide the more useful failure of the check above.
            EXPECT_EQ(run.out.substr(std::min(run.out.size(), head.size()), c.out.size()), c.out) << run.out;
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, path + ": " + wrong + c.err);
            // The faulty sequence must stop the other records as well, with the same words, so
            // that no format writes a footprint the summary refuses. Only the messages are
            // compared here.
            for (const char *mode : {"--stac", "--umm-g"})
                EXPECT_EQ(run_json({mode, path}).err, run.err) << mode;
        }
    }
    // 145 blocks, 580 points: one polygon down the swath and back.
    const std::string misr = dir.path("misr.met");
    write_file(misr, blocks_text(145));
    const RunResult run = run_json({"--summary", misr});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find(R"("begin":"2000-08-30T18:32:43.000000Z",)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(R"("footprint_kind":"polygon","west":-100.000000,"south":-79.400000,)"
                           R"("east":-81.600000,"north":80.000000,)"),
              std::string::npos)
        << run.out.substr(0, 400);
}

// --stac-collection: one Collection a line when the run ends, for each
// collection among the FILEs' Items, in the order first met; its extent
// the shortest cover of their bboxes (across the antimeridian here) and
// their earliest and latest times; a link to each Item once; a FILE
// without an Item or a short name its outcome's failure.
TEST(JsonRecords, CollectionsHoldTheirItems)
{
    const ScratchDir dir;
    // The name becomes the id of the Item as well as the file's name, and the id is what the
    // Collection's links are built from. The texts differ in short name, day and longitudes and
    // share the rest, so one expected description serves both Collections.
    const auto text = [&](const std::string &name, const std::string &short_name, const std::string &begin,
                          const std::string &west, const std::string &east) {
        const std::string path = dir.path(name);
        write_file(path, "LOCALGRANULEID = \"" + name + "\"\nSHORTNAME = \"" + short_name + "\"\nVERSIONID = 61\n" +
                             "PROCESSINGCENTER = \"MODAPS\"\nLONGNAME = \"A long name\"\n" +
                             "RANGEBEGINNINGDATE = \"" + begin + "\"\nRANGEBEGINNINGTIME = \"10:00:00.5Z\"\n" +
                             "RANGEENDINGDATE = \"" + begin + "\"\nRANGEENDINGTIME = \"10:05:00Z\"\n" +
                             "WESTBOUNDINGCOORDINATE = " + west + "\nEASTBOUNDINGCOORDINATE = " + east +
                             "\nSOUTHBOUNDINGCOORDINATE = -10\nNORTHBOUNDINGCOORDINATE = 10\n");
        return path;
    };
    const std::string a = text("a.met", "MOD09GA", "2008-10-22", "170", "175");
    // With a.met at 170 to 175, this box at -175 to -170 makes the shortest cover 20 degrees wide,
    // from 170 east to -170; a plain smallest and largest would span 350. This FILE comes second
    // but begins a day earlier, so the interval takes its start from here and its end from a.met.
    const std::string b = text("b.met", "MOD09GA", "2008-10-21", "-175", "-170");
    const std::string other = text("c.met", "MYD09GA", "2008-10-23", "0", "1");
    const std::string nameless = dir.path("nameless.met");
    // There is a beginning date, so the FILE does not fail for want of a time. What it lacks is
    // the short name from which a Collection's id is made.
    write_file(nameless, "RANGEBEGINNINGDATE = \"2008-10-22\"\n");
    const std::string outcomes = dir.path("outcomes.jsonl");
    // a.met is given again at the end, yet its Item may be linked once. The status is 1 because of
    // nameless.met, and the Collections of the other FILEs are still written.
    const RunResult run = run_json({"--stac-collection", "--outcomes=" + outcomes, a, b, other, nameless, a});
    EXPECT_EQ(run.status, 1);
    const std::string links = R"("links":[{"rel":"root","href":"../catalog.json","type":"application/json"},)"
                              R"({"rel":"parent","href":"../catalog.json","type":"application/json"},)";
    const auto item = [](const std::string &id) {
        return R"({"rel":"item","href":"./)" + id + "/" + id + R"(.json","type":"application/geo+json"})";
    };
    const std::string head = R"({"type":"Collection","stac_version":"1.0.0","stac_extensions":[],)";
    const std::string about = R"("title":"A long name","description":"A long name, version 61: granules described by )"
                              R"(their ECS metadata. The metadata names no licence; the provider's terms apply.",)"
                              R"("license":"proprietary","providers":[{"name":"MODAPS","roles":["processor"]}],)";
    // The first met collection comes first, and its links follow the order of the FILEs. No Items
    // appear in this output, only the two Collections, each ending in a newline.
    EXPECT_EQ(run.out, head + R"("id":"MOD09GA_61",)" + about +
                           R"("extent":{"spatial":{"bbox":[[170.0,-10.0,-170.0,10.0]]},"temporal":{"interval":)"
                           R"([["2008-10-21T10:00:00.5Z","2008-10-22T10:05:00Z"]]}},"summaries":{},)" +
                           links + item("a.met") + "," + item("b.met") + "]}\n" + head + R"("id":"MYD09GA_61",)" +
                           about +
                           R"("extent":{"spatial":{"bbox":[[0.0,-10.0,1.0,10.0]]},"temporal":{"interval":)"
                           R"([["2008-10-23T10:00:00.5Z","2008-10-23T10:05:00Z"]]}},"summaries":{},)" +
                           links + item("c.met") + "]}\n");
    EXPECT_EQ(run.err, nameless + ": no collection short name in the metadata, which a STAC Collection needs\n");
    EXPECT_NE(read_file(outcomes).find(R"({"file":")" + nameless + R"(","outcome":"failed","error":{"kind":"record",)"),
              std::string::npos);
}

// StructMetadata's grids on the Item: each data field of a grid whose
// projection is known an asset GDAL opens by its name, with the grid's
// shape, transform (GDAL's: the corners over the size; GCTP_GEO's corners
// in packed degrees, minutes and seconds) and CRS; a grid of another
// projection and a swath none; the projection extension named. The same
// granule under a name with a blank gets no field assets.
TEST(JsonRecords, GridFieldsAreAssetsWithTheirProjection)
{
    const ScratchDir dir;
    // CALENDARDATE is the one time this text gives, and the run below must succeed without a
    // message, so a single date is enough for an Item.
    const std::string core = "GROUP = INVENTORYMETADATA\n"
                             "  OBJECT = SHORTNAME\n    VALUE = \"MOD09GA\"\n  END_OBJECT = SHORTNAME\n"
                             "  OBJECT = VERSIONID\n    VALUE = 6\n  END_OBJECT = VERSIONID\n"
                             "  OBJECT = CALENDARDATE\n    VALUE = \"2008-10-22\"\n  END_OBJECT = CALENDARDATE\n"
                             "END_GROUP = INVENTORYMETADATA\nEND\n";
    // size and corners are whole lines that bring their own tabs and newlines. projection is put
    // after "Projection=", with the newline added here, so it may carry further lines, as the
    // first grid does with ProjParams and SphereCode.
    const auto grid = [](int n, const std::string &name, const std::string &size, const std::string &corners,
                         const std::string &projection, const std::string &fields) {
        std::string text = "\tGROUP=GRID_" + std::to_string(n) + "\n\t\tGridName=\"" + name + "\"\n" + size + corners +
                           "\t\tProjection=" + projection + "\n\t\tGROUP=DataField\n";
        int k = 1;
        for (std::size_t at = 0; at < fields.size();) {
            // The min turns "no more commas" into the end of the text, so at becomes one past the
            // size and the loop stops. "sur_refl_b01_1,QC_500m_1" has its comma at 14 and a size
            // of 24: at goes 0, 15, 25, and gives DataField_1 and DataField_2.
            const std::size_t comma = std::min(fields.find(',', at), fields.size());
            const std::string object = "DataField_" + std::to_string(k++);
            text += "\t\t\tOBJECT=" + object + "\n\t\t\t\tDataFieldName=\"" + fields.substr(at, comma - at) +
                    "\"\n\t\t\t\tDataType=DFNT_INT16\n\t\t\tEND_OBJECT=" + object + "\n";
            at = comma + 1;
        }
        return text + "\t\tEND_GROUP=DataField\n\tEND_GROUP=GRID_" + std::to_string(n) + "\n";
    };
    // Both transforms follow from these lines. The first grid is 1111950.519667 metres wide over
    // 2400 columns, a step of 463.3127. In the second, 360000000 is 360 degrees, over 72 columns a
    // step of 5, and -70030000 is -70 degrees 30 minutes, so the height is 140.5 degrees over 28
    // rows, a step of -5.017857. QC_500m_1 stands in both grids so that its asset names have to be
    // told apart.
    const std::string structure =
        "GROUP=SwathStructure\n\tGROUP=SWATH_1\n\t\tSwathName=\"Swath\"\n\tEND_GROUP=SWATH_1\nEND_GROUP=SwathStructure\n"
        "GROUP=GridStructure\n" +
        grid(1, "MODIS_Grid_500m_2D", "\t\tXDim=2400\n\t\tYDim=2400\n",
             "\t\tUpperLeftPointMtrs=(-4447802.078667,-8895604.157333)\n\t\tLowerRightMtrs=(-3335851.559,-10007554.677)\n",
             "GCTP_SNSOID\n\t\tProjParams=(6371007.181,0,0,0,0,0,0,0,0,0,0,0,0)\n\t\tSphereCode=-1",
             "sur_refl_b01_1,QC_500m_1") +
        grid(2, "GeoGrid", "\t\tXDim=72\n\t\tYDim=28\n",
             "\t\tUpperLeftPointMtrs=(0.000000,70000000.000000)\n\t\tLowerRightMtrs=(360000000.000000,-70030000.000000)\n",
             "GCTP_GEO", "QC_500m_1") +
        grid(3, "Albers", "\t\tXDim=10\n\t\tYDim=10\n",
             "\t\tUpperLeftPointMtrs=(0,10)\n\t\tLowerRightMtrs=(10,0)\n", "GCTP_ALBERS", "band") +
        "END_GROUP=GridStructure\nEND\n";
    const std::string granule = dir.path("MOD09GA.hdf");
    ASSERT_TRUE(write_granule(granule, {{text_attribute("CoreMetadata.0", core),
                                         text_attribute("StructMetadata.0", structure)},
                                        {}}));
    const RunResult run = run_json({"--stac", granule});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find(R"("stac_extensions":["https://stac-extensions.github.io/file/v2.1.0/schema.json",)"
                           R"("https://stac-extensions.github.io/projection/v1.1.0/schema.json"],)"),
              std::string::npos)
        << run.out;
    // The CRS text stands inside a JSON string, so its quotes are escaped. Its radius,
    // 6371007.181, is the first of the grid's ProjParams. No EPSG code fits a spheroid given by
    // its radius, so "proj:epsg" is null rather than left out. The closing brace ties this to the
    // end of the asset.
    const std::string sinusoidal =
        R"("proj:wkt2":"PROJCRS[\"Sinusoidal on the custom spheroid\",BASEGEOGCRS[\"Unknown datum based upon the )"
        R"(custom spheroid\",DATUM[\"Not specified (based on custom spheroid)\",ELLIPSOID[\"Custom spheroid\",)"
        R"(6371007.181,0.0,LENGTHUNIT[\"metre\",1]]],PRIMEM[\"Greenwich\",0,ANGLEUNIT[\"degree\",)"
        R"(0.0174532925199433]]],CONVERSION[\"Sinusoidal\",METHOD[\"Sinusoidal\"],PARAMETER[\"Longitude of )"
        R"(natural origin\",0.0,ANGLEUNIT[\"degree\",0.0174532925199433],ID[\"EPSG\",8802]],PARAMETER[\"False )"
        R"(easting\",0.0,LENGTHUNIT[\"metre\",1],ID[\"EPSG\",8806]],PARAMETER[\"False northing\",0.0,)"
        R"(LENGTHUNIT[\"metre\",1],ID[\"EPSG\",8807]]],CS[Cartesian,2],AXIS[\"easting (X)\",east,ORDER[1],)"
        R"(LENGTHUNIT[\"metre\",1]],AXIS[\"northing (Y)\",north,ORDER[2],LENGTHUNIT[\"metre\",1]]]","proj:epsg":null})";
    // The href has the form in which GDAL names a grid's field, with the granule's path in quotes.
    // This field occurs in one grid, so its own name is the key. The step in y is negative because
    // the rows run from north to south.
    const std::string first = R"("sur_refl_b01_1":{"href":"HDF4_EOS:EOS_GRID:\")" + granule +
                              R"(\":MODIS_Grid_500m_2D:sur_refl_b01_1","title":"sur_refl_b01_1",)"
                              R"("type":"application/x-hdf","roles":["data"],"proj:shape":[2400,2400],)"
                              R"("proj:transform":[463.3127165279167,0.0,-4447802.078667,0.0,-463.3127165279165,)"
                              R"(-8895604.157333],)" + sinusoidal;
    EXPECT_NE(run.out.find(first), std::string::npos) << run.out;
    // A field of that name in two grids is keyed GRID/FIELD in each.
    EXPECT_NE(run.out.find(R"("MODIS_Grid_500m_2D/QC_500m_1":{"href":"HDF4_EOS:EOS_GRID:\")" + granule +
                           R"(\":MODIS_Grid_500m_2D:QC_500m_1",)"),
              std::string::npos);
    // 70 degrees 30 minutes south: -70.5.
    EXPECT_NE(run.out.find(R"("GeoGrid/QC_500m_1":{"href":"HDF4_EOS:EOS_GRID:\")" + granule +
                           R"(\":GeoGrid:QC_500m_1","title":"QC_500m_1","type":"application/x-hdf","roles":["data"],)"
                           R"("proj:shape":[28,72],"proj:transform":[5.0,0.0,0.0,0.0,-5.017857142857143,70.0],)"
                           R"("proj:wkt2":"GEOGCRS[\"Unknown datum based upon the Clarke 1866 ellipsoid\",)"),
              std::string::npos)
        << run.out;
    // The geographic grid gives no SphereCode and is expected on the Clarke 1866 ellipsoid, for
    // which there is a code. The Albers grid leaves neither its name nor its field in the Item,
    // and it causes no message or failure either.
    EXPECT_NE(run.out.find(R"("proj:epsg":4008})"), std::string::npos);
    EXPECT_EQ(run.out.find("Albers"), std::string::npos);
    EXPECT_EQ(run.out.find("\"band\""), std::string::npos);

    // The bytes are the same, so the name alone makes the difference. The Item is still written
    // with status 0; it only goes without the fields' assets and their projection members.
    const std::string spaced = dir.path("MOD09GA copy.hdf");
    write_file(spaced, read_file(granule));
    const RunResult copy = run_json({"--stac", spaced});
    EXPECT_EQ(copy.status, 0);
    EXPECT_EQ(copy.out.find("proj:"), std::string::npos) << copy.out;
    EXPECT_EQ(copy.out.find("HDF4_EOS"), std::string::npos);
}

// A standard output that cannot be written is a failure, not a success.
TEST(JsonFiles, StandardOutputFull)
{
    const ScratchDir dir;
    const std::string text = dir.path("in.met");
    write_file(text, "A = 1\n");
    // /dev/full accepts being opened and refuses what is written to it as if the disk were full.
    // The program may learn this only when its buffer is written out, so a check of the opening
    // alone would end with status 0 and a lost line.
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
    // Opening a named pipe to read waits until something opens it to write, and nothing here does.
    // The program therefore stops at its second FILE for as long as the test needs.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // The last argument is called with the running program's process id. The half second gives the
    // program time to write the first FILE's line and reach the pipe; a shorter wait could kill it
    // before that line is out and fail the test for the wrong reason.
    const RunResult run = run_program(built::hdfmdx_json, {text, pipe}, 10, {}, [](pid_t pid) {
        usleep(500000);
        kill(pid, SIGKILL);
    });
    EXPECT_EQ(run.signal, SIGKILL);
    // SIGKILL gives the program no chance to write out what it holds in memory, so this line can
    // appear only if it was passed on before the next FILE was opened.
    EXPECT_EQ(run.out, line(text, R"({"group":null,"metadata":{"A":[1]}})"));
}

} // namespace
