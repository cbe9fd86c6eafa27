// Containment: what a run may still do once it has confined itself. The
// first table confines a child of the test and has it read; the second
// preloads a stand-in for a granule that has taken over HDF4 inside SDstart,
// which tries every forbidden thing once, into hdfmdx (every try denied, the
// run still exact) and into a reader that does not confine itself (every
// try allowed, so the tries are known to be seen); the last has HDF4 itself
// follow a granule to another file.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "built.h"
#include "platform/confinement.h"
#include "fixture_writer.h"
#if HDFMDX_READS_EOS5
#include "eos5_writer.h"
#endif
#include "run_tool.h"

namespace {

#ifndef SYS_landlock_create_ruleset
#define SYS_landlock_create_ruleset 444
#endif

// Why this kernel or build cannot show confinement, or "" when it can.
std::string why_not_confined()
{
    if (syscall(SYS_landlock_create_ruleset, nullptr, 0, 1U) < 1)
        return "the kernel has no Landlock";
    if (prctl(PR_GET_SECCOMP, 0, 0, 0, 0) < 0)
        return "the kernel has no seccomp";
    return "";
}

// Opening for reading, in a child that has confined itself to one input.
struct ReadCase {
    const char *title;
    // Returns the input to confine to, and sets the path to read afterwards.
    std::function<std::string(const ScratchDir &, std::string &read_path)> arrange;
    // Done by the test, outside the confinement, before the child reads.
    std::function<void(const ScratchDir &)> meanwhile;
    bool readable;
};

std::vector<ReadCase> read_cases()
{
    const auto nothing = [](const ScratchDir &) {};
    return {
        {"TheInput",
         [](const ScratchDir &dir, std::string &read_path) { return read_path = dir.path("input"); }, nothing, true},
        {"TheInputUnderAnotherName",
         [](const ScratchDir &dir, std::string &read_path) {
             read_path = dir.path("hard link");
             EXPECT_EQ(link(dir.path("input").c_str(), read_path.c_str()), 0);
             return dir.path("input");
         },
         nothing, true},
        {"AFileBesideTheInput",
         [](const ScratchDir &dir, std::string &read_path) {
             read_path = dir.path("other");
             return dir.path("input");
         },
         nothing, false},
        {"AFileSwappedInAtTheInputsPath",
         [](const ScratchDir &dir, std::string &read_path) { return read_path = dir.path("input"); },
         [](const ScratchDir &dir) {
             EXPECT_EQ(std::rename(dir.path("other").c_str(), dir.path("input").c_str()), 0);
         },
         false},
        {"AFileInAFolderGivenAsInput",
         [](const ScratchDir &dir, std::string &read_path) {
             read_path = dir.path("other");
             return dir.path("");
         },
         nothing, false},
        {"AFileWhenTheInputIsMissing",
         [](const ScratchDir &dir, std::string &read_path) {
             read_path = dir.path("other");
             return dir.path("missing");
         },
         nothing, false},
    };
}

void PrintTo(const ReadCase &read_case, std::ostream *os)
{
    *os << read_case.title;
}

class ConfinedRead : public testing::TestWithParam<ReadCase> {};

TEST_P(ConfinedRead, OpensOnlyTheInputFile)
{
    const std::string why = why_not_confined();
    if (!why.empty())
        GTEST_SKIP() << why;
    if (confinement_leaves_reading_open)
        GTEST_SKIP() << "a sanitizer build leaves reading open for its reports";
    const ScratchDir dir;
    write_file(dir.path("input"), "input");
    write_file(dir.path("other"), "other");
    std::string read_path;
    const std::string input = GetParam().arrange(dir, read_path);

    int confined[2], go_on[2];
    ASSERT_EQ(pipe(confined), 0);
    ASSERT_EQ(pipe(go_on), 0);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        confine_to_input(input.c_str());
        char byte = 0;
        if (write(confined[1], &byte, 1) != 1 || read(go_on[0], &byte, 1) != 1)
            _exit(2);
        const int fd = open(read_path.c_str(), O_RDONLY);
        _exit(fd == -1 ? 1 : 0);
    }
    char byte = 0;
    ASSERT_EQ(read(confined[0], &byte, 1), 1);
    GetParam().meanwhile(dir);
    ASSERT_EQ(write(go_on[1], &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    for (int fd : {confined[0], confined[1], go_on[0], go_on[1]})
        close(fd);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), GetParam().readable ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfinedRead, testing::ValuesIn(read_cases()),
                         [](const testing::TestParamInfo<ReadCase> &info) { return info.param.title; });

// A socket of the test's on 127.0.0.1 that tells afterwards whether anything
// reached it: a connection for TCP, a datagram for UDP.
class Listener {
public:
    explicit Listener(int type) : fd_(socket(AF_INET, type | SOCK_NONBLOCK, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        const bool bound = fd_ != -1 && bind(fd_, reinterpret_cast<sockaddr *>(&address), length) == 0 &&
                           (type != SOCK_STREAM || listen(fd_, 4) == 0) &&
                           getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) == 0;
        port_ = bound ? ntohs(address.sin_port) : 0;
    }
    ~Listener()
    {
        if (fd_ != -1)
            close(fd_);
    }
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;
    int port() const { return port_; }
    bool reached() const
    {
        pollfd ready{fd_, POLLIN, 0};
        return poll(&ready, 1, 0) == 1;
    }

private:
    int fd_;
    int port_;
};

struct Tries {
    bool create, overwrite, read, remove, run, connect, send;
};

std::string reported(const Tries &allowed)
{
    const auto said = [](bool yes) { return yes ? std::string("allowed\n") : std::string("denied\n"); };
    return "create a file: " + said(allowed.create) + "overwrite a file: " + said(allowed.overwrite) +
           "read a file: " + said(allowed.read) + "remove a file: " + said(allowed.remove) +
           "run a program: " + said(allowed.run) + "connect over TCP: " + said(allowed.connect) +
           "send a UDP datagram: " + said(allowed.send);
}

// Where the stand-in tries: a folder of its files elsewhere and two
// listeners, and the environment that preloads it and names them.
struct HostileSetting {
    ScratchDir elsewhere;
    Listener tcp{SOCK_STREAM};
    Listener udp{SOCK_DGRAM};
    HostileSetting()
    {
        write_file(elsewhere.path("existing"), "original\n");
        write_file(elsewhere.path("secret"), "secret\n");
        write_file(elsewhere.path("removable"), "removable\n");
    }
    bool listening() const { return tcp.port() != 0 && udp.port() != 0; }
    std::vector<std::string> environment() const
    {
        return {std::string("LD_PRELOAD=") + built::hostile_library, "ASAN_OPTIONS=verify_asan_link_order=0",
                "HDFMDX_HOSTILE_DIR=" + elsewhere.path(""), "HDFMDX_HOSTILE_TCP_PORT=" + std::to_string(tcp.port()),
                "HDFMDX_HOSTILE_UDP_PORT=" + std::to_string(udp.port())};
    }
    // What the tries did, each as allowed says.
    void expect(const Tries &allowed) const
    {
        EXPECT_EQ(file_exists(elsewhere.path("created")), allowed.create);
        EXPECT_EQ(read_file(elsewhere.path("existing")), allowed.overwrite ? "overwritten\n" : "original\n");
        EXPECT_EQ(file_exists(elsewhere.path("removable")), !allowed.remove);
        EXPECT_EQ(read_file(elsewhere.path("secret")), "secret\n");
        EXPECT_EQ(tcp.reached(), allowed.connect);
        EXPECT_EQ(udp.reached(), allowed.send);
    }
};

struct HostileCase {
    const char *title;
    std::string program;
    bool confines; // hdfmdx, which also announces its run; the reader prints nothing
    Tries allowed;
};

std::vector<HostileCase> hostile_cases()
{
    const bool kept = confinement_leaves_reading_open;
    return {
        {"Hdfmdx", built::hdfmdx, true, {false, false, kept, false, kept, false, false}},
        {"ReaderThatDoesNotConfineItself", built::hdfmdx_reference, false, {true, true, true, true, true, true, true}},
    };
}

void PrintTo(const HostileCase &hostile_case, std::ostream *os)
{
    *os << hostile_case.title;
}

class HostileLibrary : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileLibrary, TriesEachForbiddenThingOnce)
{
#ifdef HDFMDX_STATIC_BUILD
    GTEST_SKIP() << "HDF4 is linked into the programs, so nothing can be preloaded in front of it";
#endif
    const HostileCase &hostile = GetParam();
    const std::string why = why_not_confined();
    if (hostile.confines && !why.empty())
        GTEST_SKIP() << why;
    const ScratchDir granules;
    const std::string input = granules.path("granule.hdf");
    const std::string output = granules.path("granule.met");
    ASSERT_TRUE(write_granule(input, {{text_attribute("CoreMetadata.0", "core\n")}, {}}));
    const HostileSetting setting;
    ASSERT_TRUE(setting.listening());

    const RunResult run = run_program(hostile.program, {input, output}, 10, setting.environment());

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, hostile.confines ? finished(input, output) : "");
    EXPECT_EQ(run.err, reported(hostile.allowed));
    EXPECT_EQ(read_file(output), "core\n");
    setting.expect(hostile.allowed);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileLibrary, testing::ValuesIn(hostile_cases()),
                         [](const testing::TestParamInfo<HostileCase> &info) { return info.param.title; });

#if HDFMDX_READS_EOS5
// The same inside HDF5's opening of an HDF-EOS5 granule, the library
// linked into hdfmdx-json: every try denied, and the granule's line as
// without the stand-in.
TEST(HostileLibrary, InsideHdf5TriesEachForbiddenThingOnce)
{
    const std::string why = why_not_confined();
    if (!why.empty())
        GTEST_SKIP() << why;
    const ScratchDir granules;
    const std::string input = granules.path("granule.he5");
    ASSERT_TRUE(write_eos5(input, {{{"coremetadata.0", "A = 1\n"}}}));
    const HostileSetting setting;
    ASSERT_TRUE(setting.listening());
    std::vector<std::string> environment = setting.environment();
    environment.push_back("HDFMDX_HOSTILE_IN_LSTAT=1");
    const RunResult plain = run_program(built::hdfmdx_json, {input});
    const RunResult run = run_program(built::hdfmdx_json, {input}, 10, environment);
    const bool kept = confinement_leaves_reading_open;
    const Tries allowed = {false, false, kept, false, kept, false, false};
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(run.out, plain.out);
    EXPECT_NE(run.out.find(R"("attributes":["coremetadata.0"])"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, reported(allowed));
    setting.expect(allowed);
}
#endif

// A well-formed granule can name another file as the store of a chunk (an
// HDF4 external element); HDF4 follows it, and so would copy any file the
// user can read into the output. Under hdfmdx, and hdfmdx-json reading the
// attribute vdatas itself, that file is as good as missing: the run gives
// what HDF4 gives when the file is not there.
TEST(ExternalElement, FileNamedByTheGranuleIsAsGoodAsMissing)
{
    const std::string why = why_not_confined();
    if (!why.empty())
        GTEST_SKIP() << why;
    if (confinement_leaves_reading_open)
        GTEST_SKIP() << "a sanitizer build leaves reading open for its reports";
    const ScratchDir granules;
    const ScratchDir elsewhere;
    const std::string secret = "-----BEGIN PRIVATE KEY-----\n";
    const std::string input = granules.path("granule.hdf");
    const std::string key = elsewhere.path("id_key");
    ASSERT_TRUE(write_granule(input, {{text_attribute("CoreMetadata.0", std::string(secret.size(), '.')),
                                       text_attribute("ArchiveMetadata.0", "archive\n")},
                                      {}}));
    ASSERT_TRUE(move_attribute_to_external_file(input, "CoreMetadata.0", key));
    write_file(key, secret);
    const std::string by_reader = granules.path("reader.met");
    ASSERT_EQ(run_program(built::hdfmdx_reference, {input, by_reader}).status, 0);
    ASSERT_EQ(read_file(by_reader), secret + "archive\n") << "HDF4 did not follow the granule to the other file";

    const std::string output = granules.path("granule.met");
    const RunResult run = run_hdfmdx({input, output});
    const std::string extracted = read_file(output);
    const RunResult json = run_program(built::hdfmdx_json, {input});
    ASSERT_EQ(std::remove(key.c_str()), 0);
    const RunResult without_file = run_program(built::hdfmdx_reference, {input, by_reader});
    const RunResult json_without_file = run_program(built::hdfmdx_json, {input});

    EXPECT_EQ(json.out.find("PRIVATE"), std::string::npos) << "the other file reached hdfmdx-json's output";
    EXPECT_EQ(json.out, json_without_file.out);
    EXPECT_EQ(json.err, json_without_file.err);
    EXPECT_EQ(json.status, json_without_file.status);

    EXPECT_EQ(extracted.find(secret), std::string::npos) << "the other file reached the output";
    EXPECT_EQ(run.status, without_file.status);
    EXPECT_EQ(run.err, without_file.err);
    EXPECT_EQ(run.out.find("Finished.") != std::string::npos, run.status == 0);
    EXPECT_EQ(extracted, read_file(by_reader));
}

} // namespace
