// A granule read by ranges that the parent serves: hdfmdx-json run with
// --ranges-from on a socket its parent answers, and the block cache on its
// own. Each granule is one the test writes, its metadata past the first
// blocks and its data between them.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <mfhdf.h>

#include "built.h"
#include "fixture_writer.h"
#if HDFMDX_READS_EOS5
#include "eos5_writer.h"
#endif
#include "remote/block_cache.h"
#include "run_tool.h"

extern char **environ;

namespace {

// An inventory of objects of at least bytes bytes, as one ODL document.
std::string inventory(std::size_t bytes)
{
    std::string core = "GROUP = INVENTORYMETADATA\n";
    for (int i = 0; core.size() < bytes; ++i)
        core += "  OBJECT = O" + std::to_string(i) + "\n    VALUE = " + std::to_string(i) + "\n  END_OBJECT = O" +
                std::to_string(i) + "\n";
    return core + "END_GROUP = INVENTORYMETADATA\nEND\n";
}

// A granule of a few MB: metadata in three groups, one of them two chunks
// longer than a block together, and data sets written around them.
std::string write_remote_granule(const ScratchDir &dir)
{
    const std::string core = inventory(110000);
    FixtureGranule granule;
    granule.attributes = {text_attribute("CoreMetadata.0", core.substr(0, 60000)),
                          text_attribute("CoreMetadata.1", core.substr(60000)),
                          text_attribute("ArchiveMetadata.0", "A = 1\nEND\n"),
                          text_attribute("StructMetadata.0", "S = 2\nEND\n")};
    for (int i = 0; i < 6; ++i)
        granule.data_sets.push_back({"band_" + std::to_string(i), DFNT_INT16, {500, 600}, {text_attribute("units", "K")}, true});
    const std::string path = dir.path("remote.hdf");
    EXPECT_TRUE(write_granule(path, granule));
    return path;
}

// What the parent does wrong, counted in rounds of ranges from the first,
// and how many of the first bytes it says it holds.
struct Faults {
    std::string open_failure;  // answered to OPEN instead of the size
    int fail_round = -1;       // that round answered with FAIL
    int short_round = -1;      // that round's first range one byte short
    int close_round = -1;      // the stream closed instead of that round
    unsigned long long held = 0;
};

// What the parent was asked for.
struct Asked {
    int rounds = 0;
    unsigned long long bytes = 0;
};

// The parent's side of the protocol, serving bytes under any name. A child
// that gives up on a round closes its end while the rest is still being
// written: that write fails with EPIPE in this thread instead of ending the
// test by SIGPIPE, which stays blocked here and pending until it ends.
void serve(int socket, const std::string &bytes, const Faults &faults, Asked &asked)
{
    sigset_t broken_pipe;
    sigemptyset(&broken_pipe);
    sigaddset(&broken_pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &broken_pipe, nullptr);
    FILE *in = fdopen(socket, "r");
    FILE *stream = fdopen(dup(socket), "w");
    char line[256];
    for (int round = 0; std::fgets(line, sizeof line, in) != nullptr;) {
        unsigned long long count = 0;
        if (std::sscanf(line, "OPEN %llu", &count) == 1) {
            std::string name(count, '\0');
            if (std::fread(&name[0], 1, count, in) != count)
                break;
            if (!faults.open_failure.empty())
                std::fprintf(stream, "FAIL %s\n", faults.open_failure.c_str());
            else if (faults.held != 0)
                std::fprintf(stream, "SIZE %zu %llu\n", bytes.size(), faults.held);
            else
                std::fprintf(stream, "SIZE %zu\n", bytes.size());
        } else if (std::sscanf(line, "RANGES %llu", &count) == 1) {
            std::vector<std::pair<unsigned long long, unsigned long long>> ranges(count);
            for (auto &[offset, length] : ranges)
                if (std::fgets(line, sizeof line, in) == nullptr || std::sscanf(line, "%llu %llu", &offset, &length) != 2)
                    break;
            if (round == faults.close_round)
                break;
            ++asked.rounds;
            for (const auto &range : ranges)
                asked.bytes += range.second;
            if (round == faults.fail_round)
                std::fputs("FAIL HTTP 503 three times\n", stream);
            else
                for (std::size_t i = 0; i < ranges.size(); ++i) {
                    const auto length = ranges[i].second - (round == faults.short_round && i == 0 ? 1 : 0);
                    std::fprintf(stream, "DATA %llu\n", length);
                    std::fwrite(bytes.data() + ranges[i].first, 1, length, stream);
                }
            ++round;
        } else {
            break;
        }
        std::fflush(stream);
    }
    std::fclose(stream);
    std::fclose(in);
}

// hdfmdx-json with --ranges-from=3 and args, its parent serving bytes.
RunResult run_served(const std::vector<std::string> &args, const std::string &bytes, const Faults &faults = {},
                     Asked *asked = nullptr)
{
    Asked ignored;
    const ScratchDir dir;
    int sockets[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sockets[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, dir.path("out").c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, dir.path("err").c_str(), O_WRONLY | O_CREAT, 0600);
    std::vector<std::string> all = {built::hdfmdx_json, "--ranges-from=3"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &arg : all)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    pid_t child = -1;
    EXPECT_EQ(posix_spawn(&child, built::hdfmdx_json, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(sockets[1]);
    std::thread parent(serve, sockets[0], std::cref(bytes), std::cref(faults), std::ref(asked ? *asked : ignored));
    int status = 0;
    waitpid(child, &status, 0);
    parent.join();
    RunResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = read_file(dir.path("out"));
    result.err = read_file(dir.path("err"));
    return result;
}

} // namespace

// Served by ranges, a granule gives the line, record and status of its
// local copy, byte for byte, under the name it was given; with or
// without reading ahead, and for several names one after another. Reading
// ahead takes fewer rounds than the plain blocks, and fewer bytes.
TEST(RemoteGranule, ServedGivesTheLocalResult)
{
    const ScratchDir dir;
    const std::string path = write_remote_granule(dir);
    const std::string bytes = read_file(path);
    const std::string url = "https://example.org/granules/remote.hdf";
    Asked ahead, plain;
    run_served({url}, bytes, {}, &ahead);
    run_served({"--no-read-ahead", url}, bytes, {}, &plain);
    EXPECT_LT(ahead.rounds, plain.rounds);
    EXPECT_LT(ahead.bytes, plain.bytes);
    EXPECT_LT(ahead.bytes, bytes.size() / 4);
    // Bytes the parent holds are asked for in the first round: all of
    // them in one round where it holds the whole granule.
    for (const unsigned long long held : {1ull << 20, (unsigned long long)bytes.size()}) {
        Asked asked;
        Faults holding;
        holding.held = held;
        const RunResult served = run_served({url}, bytes, holding, &asked);
        EXPECT_EQ(served.status, 0) << served.err;
        EXPECT_EQ(served.out, run_served({url}, bytes).out);
        EXPECT_LE(asked.rounds, held == bytes.size() ? 1 : ahead.rounds) << held;
        EXPECT_GE(asked.bytes, held) << held;
    }
    for (const std::vector<std::string> &mode : {std::vector<std::string>{}, {"--summary"}, {"--no-read-ahead"}}) {
        std::vector<std::string> local_args = mode;
        if (!local_args.empty() && local_args[0] == "--no-read-ahead")
            local_args.clear();
        local_args.push_back(path);
        const RunResult local = run_program(built::hdfmdx_json, local_args);
        ASSERT_EQ(local.status, 0) << local.err;
        std::string expected = local.out;
        for (std::size_t at; (at = expected.find(path)) != std::string::npos;)
            expected.replace(at, path.size(), url);
        std::vector<std::string> args = mode;
        args.push_back(url);
        args.push_back(url);
        const RunResult served = run_served(args, bytes);
        EXPECT_EQ(served.status, 0) << served.err;
        EXPECT_EQ(served.out, expected + expected);
        EXPECT_EQ(served.err, "");
    }
    // A served granule's Item links the name as given, and no metadata text.
    const std::string timed = dir.path("timed.hdf");
    ASSERT_TRUE(write_granule(timed, {{text_attribute("CoreMetadata.0", "RANGEBEGINNINGDATE = \"2008-10-22\"\n")}, {}}));
    for (const std::string &name : {url, std::string("s3://granules/a b/remote.hdf")}) {
        const RunResult stac = run_served({"--stac", name}, read_file(timed));
        EXPECT_NE(stac.out.find(R"("assets":{"data":{"href":")" + name + R"(","title":"remote.hdf",)"), std::string::npos)
            << stac.out;
        EXPECT_EQ(stac.out.find(R"("metadata":{"href")"), std::string::npos) << stac.out;
    }
}

// A netCDF file, which HDF4 reads through a descriptor of its own, is
// served whole through one and gives its local line.
TEST(RemoteGranule, NetCdfServedGivesTheLocalResult)
{
    const ScratchDir dir;
    const std::string path = dir.path("remote.nc");
    const int file = nccreate(path.c_str(), NC_CLOBBER);
    ASSERT_NE(file, -1);
    const std::string core = "GROUP = INVENTORYMETADATA\nEND_GROUP = INVENTORYMETADATA\nEND\n";
    ASSERT_NE(ncattput(file, NC_GLOBAL, "CoreMetadata.0", NC_CHAR, int(core.size()), core.data()), -1);
    ASSERT_NE(ncclose(file), -1);
    const RunResult local = run_program(built::hdfmdx_json, {path});
    ASSERT_EQ(local.status, 0) << local.err;
    ASSERT_NE(local.out.find("CoreMetadata"), std::string::npos) << local.out;
    const RunResult served = run_served({path}, read_file(path));
    EXPECT_EQ(served.status, 0) << served.err;
    EXPECT_EQ(served.out, local.out);
    EXPECT_EQ(served.err, "");
}

// Whatever goes wrong with the ranges, the FILE's line is an error of kind
// remote with its own message, never a granule without metadata; the
// stream stays usable for the next FILE where the parent only said FAIL.
TEST(RemoteGranule, FailedRangesAreErrorsOfTheFile)
{
    const ScratchDir dir;
    const std::string bytes = read_file(write_remote_granule(dir));
    const std::string name = "s3://bucket/remote.hdf";
    const auto error = [&](const std::string &message) {
        return "{\"file\":\"" + name + "\",\"outcome\":\"failed\",\"error\":{\"kind\":\"remote\",\"message\":\"" +
               message + "\"}}\n";
    };
    struct Case {
        Faults faults;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"HTTP 403: the server refuses it"}, "HTTP 403: the server refuses it"},
        {{"", 0}, "HTTP 503 three times"},
        {{"", 1}, "HTTP 503 three times"},
        {{"", -1, 1}, ""},
        {{"", -1, -1, 1}, "the process serving its ranges ended the stream"},
    };
    for (const Case &c : cases) {
        const RunResult run = run_served({name}, bytes, c.faults);
        EXPECT_EQ(run.status, 1);
        if (c.message.empty()) {
            EXPECT_NE(run.out.find("\"kind\":\"remote\",\"message\":\"the range at "), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("came back with "), std::string::npos) << run.out;
        } else {
            EXPECT_EQ(run.out, error(c.message));
            EXPECT_EQ(run.err, name + ": " + c.message + "\n");
        }
    }
    // A FAIL in the first FILE's reading leaves the second one's intact.
    const RunResult two = run_served({name, "again.hdf"}, bytes, {"", 1});
    EXPECT_EQ(two.status, 1);
    EXPECT_EQ(two.out.substr(0, error("HTTP 503 three times").size()), error("HTTP 503 three times"));
    EXPECT_NE(two.out.find("{\"file\":\"again.hdf\",\"outcome\":\"metadata\",\"documents\":[{\"group\":\"CoreMetadata\""), std::string::npos);
}

#if HDFMDX_READS_EOS5
// An HDF-EOS5 granule served by ranges gives its local line, reading a
// small part of the file, and a range that fails is the FILE's error of
// kind remote, never what HDF5 makes of the bytes it lacks.
TEST(RemoteGranule, Eos5ServedGivesTheLocalResult)
{
    const ScratchDir dir;
    const std::string path = dir.path("remote.he5");
    Eos5Granule granule;
    granule.datasets = {{"StructMetadata.0", "S = 1\n", Eos5Dataset::Fixed, 32000},
                        {"coremetadata.0", inventory(50000), Eos5Dataset::Fixed, 65535},
                        {"xmlmetadata", "<a/>"}};
    granule.extra_datasets = 2000;
    ASSERT_TRUE(write_eos5(path, granule));
    const std::string bytes = read_file(path);
    const RunResult local = run_program(built::hdfmdx_json, {path});
    ASSERT_EQ(local.status, 0) << local.err;
    const std::string url = "https://example.org/granules/remote.he5";
    std::string expected = local.out;
    expected.replace(expected.find(path), path.size(), url);
    Asked asked;
    const RunResult served = run_served({url}, bytes, {}, &asked);
    EXPECT_EQ(served.status, 0) << served.err;
    EXPECT_EQ(served.out, expected);
    EXPECT_EQ(served.err, "");
    EXPECT_LT(asked.bytes, bytes.size() / 2) << bytes.size();
    for (const Faults &faults : {Faults{"", 0}, Faults{"", 1}, Faults{"", -1, 1}}) {
        const RunResult failed = run_served({url}, bytes, faults);
        EXPECT_EQ(failed.status, 1);
        EXPECT_NE(failed.out.find("\"outcome\":\"failed\",\"error\":{\"kind\":\"remote\""), std::string::npos)
            << failed.out;
    }
}
#endif

namespace {

// Ranges from bytes in memory.
class MemorySource final : public RangeSource {
public:
    explicit MemorySource(const std::string &bytes) : bytes_(bytes) {}
    std::uint64_t largest_round = 0;
    bool fetch(const std::vector<Range> &ranges, std::vector<std::string> &out, std::string &) override
    {
        out.clear();
        std::uint64_t round = 0;
        for (const Range &range : ranges) {
            out.push_back(bytes_.substr(range.offset, range.length));
            round += range.length;
        }
        largest_round = std::max(largest_round, round);
        return true;
    }

private:
    const std::string &bytes_;
};

// Ranges of a file that is head and then zeros, to any size.
class SparseSource final : public RangeSource {
public:
    explicit SparseSource(const std::string &head) : head_(head) {}
    std::uint64_t largest_round = 0, fetched = 0;
    bool fetch(const std::vector<Range> &ranges, std::vector<std::string> &out, std::string &) override
    {
        out.clear();
        std::uint64_t round = 0;
        for (const Range &range : ranges) {
            std::string bytes(range.length, '\0');
            if (range.offset < head_.size())
                head_.copy(&bytes[0], std::min<std::uint64_t>(range.length, head_.size() - range.offset), range.offset);
            out.push_back(std::move(bytes));
            round += range.length;
        }
        largest_round = std::max(largest_round, round);
        fetched += round;
        return true;
    }

private:
    const std::string &head_;
};

constexpr std::uint64_t block_step = 65537;

} // namespace

// Any reads, in any order, give the file's bytes under either policy,
// whatever the cache learnt of its DD blocks on the way.
TEST(BlockCache, ReadsAreTheFileUnderEitherPolicy)
{
    const ScratchDir dir;
    const std::string bytes = read_file(write_remote_granule(dir));
    for (BlockCache::Policy policy : {BlockCache::Policy::ReadAhead, BlockCache::Policy::PlainBlocks}) {
        MemorySource source(bytes);
        BlockCache cache(source, bytes.size(), policy);
        std::mt19937 random(7);
        for (int i = 0; i < 2000; ++i) {
            const std::size_t offset = random() % bytes.size();
            const std::size_t size = std::min<std::size_t>(random() % 70000, bytes.size() - offset);
            std::string got(size, '\0');
            ASSERT_TRUE(cache.read_at(offset, reinterpret_cast<unsigned char *>(&got[0]), size));
            ASSERT_EQ(got, bytes.substr(offset, size)) << offset << " " << size;
        }
    }
}

// A DD block listing objects of 4 MiB each that HDF4 never reads, below a
// claimed size: reading ahead fetches a quarter of the cache a round at
// the most and the whole cache in all, each object once, however many
// misses follow, so that it fetches no more than the plain blocks and
// 64 MiB.
TEST(BlockCache, ReadingAheadIsBoundedARoundAndInAll)
{
    struct Case {
        std::uint16_t tag;
        std::uint32_t count;
        std::uint64_t size;
    };
    constexpr std::uint32_t length = 4 << 20, first = 4096;
    for (const Case &c : {Case{tag_vgroup, 40, first + 40ull * length}, Case{tag_vdata_header, 200, 2000000000}}) {
        std::string head("\x0e\x03\x13\x01", 4);
        const auto put16 = [&](std::uint32_t v) { head += char(v >> 8), head += char(v); };
        const auto put32 = [&](std::uint32_t v) { put16(v >> 16), put16(v & 0xffff); };
        put16(c.count);
        put32(0);
        for (std::uint32_t i = 0; i < c.count; ++i) {
            put16(c.tag);
            put16(i + 1);
            put32(first + i * length);
            put32(length);
        }
        std::uint64_t fetched[2] = {};
        for (BlockCache::Policy policy : {BlockCache::Policy::ReadAhead, BlockCache::Policy::PlainBlocks}) {
            SparseSource source(head);
            BlockCache cache(source, c.size, policy);
            unsigned char piece[16];
            ASSERT_TRUE(cache.read_at(0, piece, 8));
            // Misses all over the file, past the objects and between them.
            for (std::uint64_t i = 0; i < 1300; ++i)
                ASSERT_TRUE(cache.read_at((i * 7919 * block_step) % (c.size - sizeof piece), piece, sizeof piece));
            fetched[policy == BlockCache::Policy::PlainBlocks] = source.fetched;
            if (policy == BlockCache::Policy::ReadAhead) {
                EXPECT_LE(source.largest_round, BlockCache::memory_limit / 4) << c.tag;
            }
        }
        EXPECT_LE(fetched[0], fetched[1] + BlockCache::memory_limit) << c.tag;
    }
}
