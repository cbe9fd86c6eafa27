// The ODL parser and its JSON mapping on texts written here: what each kind
// of statement and value becomes, the real-world slips it accepts, and for
// each kind of bad text the position and words of its one error.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "odl/odl_json.h"
#include "odl/odl_parser.h"

namespace {

using namespace std::string_literals;

// The documents of text as one JSON array, or "L:C: message".
std::string convert(const std::string &text)
{
    // One parser walks the whole text, and each call of next() fills the same document object,
    // which is written out before the following call.
    OdlParser parser(text);
    OdlDocument document;
    OdlError error;
    std::string out = "[";
    // next() returns false both at the end of the text and on bad text, so the loop alone can't
    // tell which happened; failed() decides that afterwards.
    while (parser.next(document, error)) {
        // The opening bracket is already in out, so a size above 1 means that a document came
        // before and needs a comma after it.
        if (out.size() > 1)
            out += ',';
        append_json_document(out, document, {}, {});
    }
    // An error replaces the whole result: documents converted before it are dropped, and the
    // caller gets the position and message alone.
    if (parser.failed())
        return std::to_string(error.at.line) + ":" + std::to_string(error.at.column) + ": " + error.message;
    return out + "]";
}

// The metadata member of a single document.
std::string metadata(const std::string &json)
{
    // Must match byte for byte what convert() puts before the metadata of a first document, so a
    // change to the order or spacing of those members has to be made here too.
    const std::string head = "[{\"group\":null,\"metadata\":";
    // Anything else, such as an error message, goes back whole, so that a failed comparison shows
    // what convert() really gave. The size check keeps the subtraction below from wrapping round.
    if (json.compare(0, head.size(), head) != 0 || json.size() < head.size() + 2)
        return json;
    // The 2 is the closing "}]" of the document and the array:
    // [{"group":null,"metadata":{"A":[1]}}] becomes {"A":[1]}.
    return json.substr(head.size(), json.size() - head.size() - 2);
}

// The title becomes part of the test's name, so it must be unique in its table and hold only
// letters and digits, as GoogleTest requires.
struct MappingCase {
    const char *title;
    std::string text;
    std::string json; // the one document's metadata
};

std::vector<MappingCase> mapping_cases()
{
    // Each name maps to an array even when it occurs once, and repeats join the array at the
    // name's first place: A = 1 and a later A = 2 give "A":[1,2]. A sequence is one value, hence
    // the double brackets in "A":[[1,2,3,4]]. Numbers are changed only where JSON forbids their
    // form: .5 becomes 0.5, 5. becomes 5.0, +3 becomes 3 and 007 becomes 7, while trailing zeros
    // and a 23-digit integer stay. Text that isn't UTF-8 is given as hex under "@bytes".
    return {
        {"EcsAlignedNesting",
         "GROUP                  = INVENTORYMETADATA\n  GROUPTYPE            = MASTERGROUP\n"
         "  OBJECT                 = LOCALGRANULEID\n    NUM_VAL              = 1\n"
         "    VALUE                = \"G.hdf\"\n  END_OBJECT             = LOCALGRANULEID\n"
         "END_GROUP              = INVENTORYMETADATA\n\nEND\n",
         R"({"INVENTORYMETADATA":[{"@kind":"GROUP","GROUPTYPE":["MASTERGROUP"],)"
         R"("LOCALGRANULEID":[{"@kind":"OBJECT","NUM_VAL":[1],"VALUE":["G.hdf"]}]}]})"},
        {"RepeatsKeptInOrderUnderOneKey",
         "OBJECT = C\n CLASS = \"1\"\nEND_OBJECT = C\nA = 1\nOBJECT = C\n CLASS = \"2\"\nEND_OBJECT = C\nA = 2\nEND\n",
         R"({"C":[{"@kind":"OBJECT","CLASS":["1"]},{"@kind":"OBJECT","CLASS":["2"]}],"A":[1,2]})"},
        {"TrmmSemicolonsTabsAndEmptyValue",
         "OBJECT=RangeBeginningDate;\n\tValue=2000/10/03;\n\tTime=00:00:00;\n\tEmpty= ;\nEND_OBJECT=RangeBeginningDate;\n",
         R"({"RangeBeginningDate":[{"@kind":"OBJECT","Value":["2000/10/03"],"Time":["00:00:00"],"Empty":[null]}]})"},
        {"NumbersKeepTheirDigits",
         "A = 4.01080400e+03\nB = .5\nC = 5.\nD = +3\nE = 007\nF = -9999.9\nG = -.5E-7\nH = 12345678901234567890123\n",
         R"({"A":[4.01080400e+03],"B":[0.5],"C":[5.0],"D":[3],"E":[7],"F":[-9999.9],"G":[-0.5E-7],)"
         R"("H":[12345678901234567890123]})"},
        {"WordsStringsAndSymbolsAreStrings",
         "A = Both\nB = \"Both\"\nC = 'sym'\nD = 2008-10-22T11:55:00Z\nE = \"1\"\nF = 16#FF#\n",
         R"({"A":["Both"],"B":["Both"],"C":["sym"],"D":["2008-10-22T11:55:00Z"],"E":["1"],"F":["16#FF#"]})"},
        {"SequencesNestedAndAcrossLines",
         "A = (1, 2, 3, 4)\nB = ((1, 2), (3, 4))\nC = (\"a\",\n     \"b\")\nD = ()\n",
         R"({"A":[[1,2,3,4]],"B":[[[1,2],[3,4]]],"C":[["a","b"]],"D":[[]]})"},
        {"UnitsAndSets", "A = 5 <km>\nB = (1 <m>, 2)\nC = {X, Y}\n",
         R"({"A":[{"@value":5,"@units":"km"}],"B":[[{"@value":1,"@units":"m"},2]],"C":[{"@set":["X","Y"]}]})"},
        {"StringBytesKeptExactly", "A = \"line one\n\tline two caf\xc3\xa9 \\n\"\n",
         "{\"A\":[\"line one\\n\\tline two caf\xc3\xa9 \\\\n\"]}"},
        {"BytesThatAreNotUtf8", "A = \"caf\xe9\"\nB = x\xff\n",
         R"({"A":[{"@bytes":"636166e9"}],"B":[{"@bytes":"78ff"}]})"},
        {"LowerCaseKeywordsAndComments",
         "/* a comment */\ngroup = g /* another\nacross lines */\n  a = 1\nend_group = G\nend\n",
         R"({"g":[{"@kind":"GROUP","a":[1]}]})"},
        {"MissingFinalEnd", "GROUP = A\nX = 1\nEND_GROUP = A\n", R"({"A":[{"@kind":"GROUP","X":[1]}]})"},
        {"EndWithoutNameAndBeginKeywords", "BEGIN_OBJECT = A\nX = 1\nEND_OBJECT\nEND;\n",
         R"({"A":[{"@kind":"OBJECT","X":[1]}]})"},
        {"NameMayRepeatAcrossKinds", "A = 1\nOBJECT = A\nEND_OBJECT = A\n", R"({"A":[1,{"@kind":"OBJECT"}]})"},
    };
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MappingCase; it prints the title in place of the object's raw bytes.
void PrintTo(const MappingCase &c, std::ostream *os)
{
    *os << c.title;
}

class Mapping : public testing::TestWithParam<MappingCase> {};

TEST_P(Mapping, GivesItsJson)
{
    EXPECT_EQ(metadata(convert(GetParam().text)), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(Cases, Mapping, testing::ValuesIn(mapping_cases()),
                         [](const testing::TestParamInfo<MappingCase> &info) { return info.param.title; });

// Documents follow each other, each ending at END; text after the last END
// that holds no statement adds none.
TEST(Documents, OneAfterAnother)
{
    EXPECT_EQ(convert("A = 1\nEND\nB = 2\nEND\n\n  \n"),
              R"([{"group":null,"metadata":{"A":[1]}},{"group":null,"metadata":{"B":[2]}}])");
    EXPECT_EQ(convert(""), "[]");
    // A lone END still closes a document, an empty one, whereas empty text above holds none.
    EXPECT_EQ(convert("END\n"), R"([{"group":null,"metadata":{}}])");
}

struct ErrorCase {
    const char *title;
    std::string text;
    std::string error;
};

std::vector<ErrorCase> error_cases()
{
    // Lines and columns count from 1. A token that is never closed is reported where it opens, as
    // the quote at 2:5, and a missing one where the next token or the end of the text stands, as
    // 4:1 after three full lines. Bare words are values elsewhere, yet in "A =" followed by "B =
    // 2" the B is reported and not taken as A's value.
    return {
        {"NotOdl", "Dear reader,\nthis is a letter.\n", "1:6: found 'reader', expected '=' after Dear"},
        {"CutShort", "GROUP = A\n  OBJECT = B\n    X = 1\n", "4:1: found the end of the text, expected 'END_OBJECT' for B"},
        {"EndGroupNamesAnotherGroup", "GROUP = A\n  X = 1\nEND_GROUP = B\n",
         "3:13: found 'B', expected 'A', the name of the group it ends"},
        {"EndObjectClosesGroup", "GROUP = A\nEND_OBJECT = A\n", "2:1: found 'END_OBJECT', expected 'END_GROUP' for A"},
        {"EndGroupAtTop", "X = 1\nEND_GROUP = A\n", "2:1: found 'END_GROUP', expected a statement"},
        {"EndInsideGroup", "GROUP = A\nEND\n", "2:1: found 'END', expected 'END_GROUP' for A"},
        {"UnterminatedString", "A = 1\nB = \"never closed\nC = 2\n", "2:5: a string that is never closed"},
        {"UnterminatedComment", "A = 1 /* no end\n", "1:7: a comment that is never closed"},
        {"ValueMissingBeforeNextStatement", "A =\nB = 2\n", "2:1: found 'B', expected a value"},
        {"ValueMissingBeforeEndObject", "OBJECT = O\nA =\nEND_OBJECT = O\n", "3:1: found 'END_OBJECT', expected a value"},
        {"ValueMissingAtEnd", "A = ", "1:5: found the end of the text, expected a value"},
        {"SequenceNotClosed", "A = (1, 2\nB = 3\n", "2:1: found 'B', expected ',' or ')'"},
        {"EmptyElement", "A = (1, , 2)\n", "1:9: found ',', expected a value"},
        {"ControlByte", "A = 1\n\x01 = 2\n", "2:1: byte 0x01, which begins no token"},
        {"Png", "\x89PNG\r\n\x1a\n"s, "1:1: found '\\x89PNG', expected a statement"},
        {"GroupWithoutName", "GROUP = \n", "2:1: found the end of the text, expected the name of the group"},
        {"NameBeginsWithADigit", "A = 1 2\n", "1:7: found '2', expected a statement"},
        {"NameBeginsWithAnUnderscore", "_A = 1\n", "1:1: found '_A', expected a statement"},
        {"UnitsNeverClosed", "A = 5 <km\n", "1:7: units that are never closed"},
        {"CloseAngleAlone", "A = 5 >\n", "1:7: '>' without its '<'"},
    };
}

void PrintTo(const ErrorCase &c, std::ostream *os)
{
    *os << c.title;
}

class BadText : public testing::TestWithParam<ErrorCase> {};

TEST_P(BadText, SaysWhatWasFoundWhereAndWhatWasExpected)
{
    // The whole result is compared, so a case also fails if the text is accepted or if any
    // document is written beside the message.
    EXPECT_EQ(convert(GetParam().text), GetParam().error);
}

// The prefix Cases can be used twice because the suite name follows it, giving Cases/Mapping and
// Cases/BadText.
INSTANTIATE_TEST_SUITE_P(Cases, BadText, testing::ValuesIn(error_cases()),
                         [](const testing::TestParamInfo<ErrorCase> &info) { return info.param.title; });

// Nesting past the limit is an error at the first level too many, however
// deep the text goes, and nesting up to it is read.
TEST(Nesting, LimitedForAggregatesAndParentheses)
{
    std::string groups;
    for (int i = 0; i < 10000; ++i)
        groups += "GROUP = G\n";
    EXPECT_EQ(convert(groups), "201:1: found 'GROUP', expected at most 200 levels of nesting");
    // "A = " fills columns 1 to 4 and the 200 allowed parentheses columns 5 to 204, which puts the
    // first one too many at 205.
    EXPECT_EQ(convert("A = " + std::string(200000, '(')), "1:205: found '(', expected at most 200 levels of nesting");

    // Exactly max_depth groups, all closed again, to catch a limit that is one too strict.
    std::string deepest;
    for (int i = 0; i < max_depth; ++i)
        deepest += "GROUP = G\n";
    for (int i = 0; i < max_depth; ++i)
        deepest += "END_GROUP = G\n";
    // The first 40 characters end just after the outermost "@kind", which is enough to tell JSON
    // from an error message, since that would begin with a line number.
    EXPECT_EQ(convert(deepest).substr(0, 40), R"([{"group":null,"metadata":{"G":[{"@kind")");
    // The result has one bracket more than max_depth on each side, because the array of A's values
    // encloses the nested sequences.
    EXPECT_EQ(metadata(convert("A = " + std::string(max_depth, '(') + "1" + std::string(max_depth, ')'))),
              "{\"A\":[" + std::string(max_depth, '[') + "1" + std::string(max_depth, ']') + "]}");
}

// Positions go on from where the text starts, as in the text hdfmdx writes
// when earlier groups come before it.
TEST(Positions, CountFromTheFirstPosition)
{
    OdlParser parser("\nA = \"x\nB", Position{10, 4});
    OdlDocument document;
    OdlError error;
    EXPECT_FALSE(parser.next(document, error));
    EXPECT_EQ(error.at.line, 11u);
    EXPECT_EQ(error.at.column, 5u);
}

} // namespace
