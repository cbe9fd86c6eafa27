// Unit tests of group extraction against the SD stand-in: the chunk-level
// failures a well-formed file cannot produce, each reported once, skipped,
// and followed by the next index; and the one opening per group.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <hdf.h>

#include "granule/metadata_group.h"
#include "sd_double.h"

namespace {

using namespace std::string_literals;

// A stream in memory-backed temporary storage, read back as a string.
class CapturedStream {
public:
    CapturedStream() : stream_(std::tmpfile()) {}
    ~CapturedStream() { std::fclose(stream_); }
    CapturedStream(const CapturedStream &) = delete;
    CapturedStream &operator=(const CapturedStream &) = delete;
    std::FILE *get() const { return stream_; }
    std::string contents() const
    {
        std::fflush(stream_);
        std::rewind(stream_);
        std::string text;
        for (int c; (c = std::fgetc(stream_)) != EOF;)
            text += char(c);
        return text;
    }

private:
    std::FILE *stream_;
};

struct ChunkCase {
    const char *title;
    FakeAttribute attribute;
    int result;
    std::string written;
    std::string err;
};

std::vector<ChunkCase> chunk_cases()
{
    using F = FakeAttribute;
    return {
        {"Written", {"CoreMetadata.0", DFNT_CHAR8, 5, "text\n"}, 0, "text\n", ""},
        {"Absent", {"CoreMetadata.1", DFNT_CHAR8, 5, "text\n"}, 1, "", ""},
        {"CountZeroWritesNothing", {"CoreMetadata.0", DFNT_CHAR8, 0, ""}, 0, "", ""},
        {"WholeValueOfWiderType", {"CoreMetadata.0", DFNT_FLOAT64, 2, "8 bytes!8 bytes!"}, 0, "8 bytes!8 bytes!", ""},
        {"InfoFails", {"CoreMetadata.0", DFNT_CHAR8, 5, "text\n", F::InfoFails}, 1, "",
         "SDattrinfo failed for existing attribute CoreMetadata.0.\n"},
        {"ReadFails", {"CoreMetadata.0", DFNT_CHAR8, 5, "text\n", F::ReadFails}, 1, "",
         "Unable to read attribute CoreMetadata.0.\n"},
        {"NegativeCount", {"CoreMetadata.0", DFNT_CHAR8, -5, ""}, 1, "",
         "Unable to allocate -5 bytes for CoreMetadata.0.\n"},
        {"NumberTypeOfUnknownSize", {"CoreMetadata.0", 12345, 5, ""}, 1, "",
         "Unable to allocate 5 bytes for CoreMetadata.0.\n"},
    };
}

void PrintTo(const ChunkCase &chunk_case, std::ostream *os)
{
    *os << chunk_case.title;
}

class Chunk : public testing::TestWithParam<ChunkCase> {};

TEST_P(Chunk, WritesOrSkipsWithItsMessage)
{
    fake_sd_reset({GetParam().attribute});
    CapturedStream output;
    testing::internal::CaptureStderr();
    const int result = copy_metadata_chunk(0x50000, output.get(), "CoreMetadata.0");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), GetParam().err);
    EXPECT_EQ(result, GetParam().result);
    EXPECT_EQ(output.contents(), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Cases, Chunk, testing::ValuesIn(chunk_cases()),
                         [](const testing::TestParamInfo<ChunkCase> &info) { return info.param.title; });

// A failed chunk does not end its group: every index is tried, the file is
// opened once and closed once, and the messages come in index order.
TEST(Group, EveryIndexTriedWhateverFailsBefore)
{
    using F = FakeAttribute;
    fake_sd_reset({
        {"CoreMetadata.9", DFNT_CHAR8, 4, "nine"},
        {"CoreMetadata.0", DFNT_CHAR8, 5, "zero,"},
        {"CoreMetadata.1", DFNT_CHAR8, 3, "one", F::InfoFails},
        {"CoreMetadata.2", DFNT_CHAR8, 3, "two", F::ReadFails},
        {"CoreMetadata.3", DFNT_CHAR8, -1, ""},
        {"CoreMetadata.5", DFNT_CHAR8, 5, "five,"},
        {"CoreMetadata.10", DFNT_CHAR8, 3, "ten"},
        {"ArchiveMetadata.4", DFNT_CHAR8, 7, "archive"},
    });
    CapturedStream output;
    testing::internal::CaptureStderr();
    EXPECT_EQ(extract_metadata_group("in.hdf", output.get(), 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "SDattrinfo failed for existing attribute CoreMetadata.1.\n"
              "Unable to read attribute CoreMetadata.2.\n"
              "Unable to allocate -1 bytes for CoreMetadata.3.\n");
    EXPECT_EQ(output.contents(), "zero,five,nine");

    std::vector<std::string> expected_calls = {"SDstart in.hdf " + std::to_string(DFACC_READ)};
    const std::vector<std::vector<std::string>> per_index = {
        {"SDattrinfo 1", "SDreadattr 1"}, {"SDattrinfo 2"}, {"SDattrinfo 3", "SDreadattr 3"},
        {"SDattrinfo 4"}, {}, {"SDattrinfo 5", "SDreadattr 5"}, {}, {}, {}, {"SDattrinfo 0", "SDreadattr 0"}};
    for (int index = 0; index <= 9; ++index) {
        expected_calls.push_back("SDfindattr CoreMetadata." + std::to_string(index));
        expected_calls.insert(expected_calls.end(), per_index[index].begin(), per_index[index].end());
    }
    expected_calls.push_back("SDend 1");
    EXPECT_EQ(fake_sd_calls(), expected_calls);
}

// An input that cannot be opened ends the process at once, with status 1,
// after what earlier groups wrote has reached the output.
[[noreturn]] void open_missing_after_earlier_group(const std::string &path)
{
    std::FILE *output = std::fopen(path.c_str(), "w");
    std::fputs("earlier group", output);
    extract_metadata_group("missing dir/in.hdf", output, 1);
    std::exit(0);
}

TEST(GroupDeathTest, UnopenableInputEndsTheRun)
{
    fake_sd_reset({}, true);
    const std::string path = testing::TempDir() + "hdfmdx-unopenable.met";
    EXPECT_EXIT(open_missing_after_earlier_group(path), testing::ExitedWithCode(1),
                "^Unable to open HDF file missing dir/in\\.hdf \n$");
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "earlier group");
    std::remove(path.c_str());
}

// The routine the fuzz target shares with the tool reports the same input
// to its caller and goes on, having opened nothing and written nothing.
TEST(Group, UnopenableInputReportedToTheCaller)
{
    fake_sd_reset({{"CoreMetadata.0", DFNT_CHAR8, 4, "text"}}, true);
    CapturedStream output;
    testing::internal::CaptureStderr();
    EXPECT_EQ(copy_metadata_group("missing dir/in.hdf", output.get(), 1), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open HDF file missing dir/in.hdf \n");
    EXPECT_EQ(output.contents(), "");
    EXPECT_EQ(fake_sd_calls(), std::vector<std::string>{"SDstart missing dir/in.hdf " + std::to_string(DFACC_READ)});
}

// Leaves room for a quarter gigabyte more than the process holds now.
// AddressSanitizer reserves far more address space than it uses, so under
// it the sanitizer's own allocation limit refuses the size instead.
void limit_address_space()
{
#ifndef __SANITIZE_ADDRESS__
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
    const struct rlimit address_space = {limit, limit};
    if (setrlimit(RLIMIT_AS, &address_space) != 0)
        std::exit(2);
#endif
}

[[noreturn]] void copy_with_limited_memory()
{
    limit_address_space();
    const int skipped = copy_metadata_chunk(0x50000, stdout, "CoreMetadata.0");
    const int written = copy_metadata_chunk(0x50000, stdout, "CoreMetadata.1");
    std::exit(skipped == 1 && written == 0 ? 0 : 3);
}

// A buffer that memory cannot give is reported with the count, the chunk is
// skipped, and the next one is still copied.
TEST(ChunkDeathTest, BufferThatCannotBeHad)
{
    fake_sd_reset({{"CoreMetadata.0", DFNT_CHAR8, 1 << 30, ""}, {"CoreMetadata.1", DFNT_CHAR8, 2, "ok"}});
    EXPECT_EXIT(copy_with_limited_memory(), testing::ExitedWithCode(0),
                "Unable to allocate 1073741824 bytes for CoreMetadata\\.0\\.\n$");
}

} // namespace
