// Child processes for the tests: fork, point the standard streams at files,
// arm an alarm that outlives exec (so a hung run dies), exec, wait.
#include "run_tool.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "built.h"

// The child writes to files in a folder of this call's own, so it cannot stall on a full pipe
// while the parent sits in while_running or waitpid. The files are read after the child has ended
// and go away with the folder.
RunResult run_program(const std::string &program, const std::vector<std::string> &args, unsigned timeout_seconds,
                      const std::vector<std::string> &environment, const WhileRunning &while_running)
{
    const ScratchDir streams;
    const std::string out_path = streams.path("stdout");
    const std::string err_path = streams.path("stderr");

    // The pointers lead into program and args without copying, so both must stay unchanged until
    // execv; argv itself must end in a null pointer.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == -1)
        throw std::runtime_error("fork failed");
    // The child leaves only through execv or _exit: a return or an exception here would run the
    // destructor of streams and delete the folder the parent still needs.
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // A failed setup and a failed execv both give status 127, which the caller cannot tell
        // from a program that itself exits with 127.
        if (in == -1 || out == -1 || err == -1 || dup2(in, 0) == -1 || dup2(out, 1) == -1 || dup2(err, 2) == -1)
            _exit(127);
        // putenv keeps the pointer it is given, which is enough as the strings live until execv
        // copies them. The parent's environment is untouched.
        for (const std::string &entry : environment)
            putenv(const_cast<char *>(entry.c_str()));
        // The signals the tests send act as they do for a program started
        // from a terminal, whatever this test was started with: a job in
        // the background ignores SIGINT, one under nohup SIGHUP.
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP})
            signal(signal_number, SIG_DFL);
        // A timeout of 0 arms no alarm, so such a run has no limit.
        alarm(timeout_seconds);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // The child is not yet waited for, so its process id cannot pass to another process even if it
    // has already ended. It may not have reached execv yet.
    if (while_running)
        while_running(pid);
    int wait_status = 0;
    // A signal handled in this process can interrupt waitpid, which is then called again.
    while (waitpid(pid, &wait_status, 0) == -1) {
    }
    RunResult result;
    if (WIFEXITED(wait_status)) {
        result.status = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
        result.signal = WTERMSIG(wait_status);
        result.timed_out = result.signal == SIGALRM;
    }
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    return result;
}

namespace {

// Valgrind's notes of its own ("--PID-- WARNING: unhandled amd64-linux
// syscall: 444" for the Landlock calls it does not know, and their
// explanation), which never come from the tool.
bool valgrind_note(const std::string &line)
{
    // The search starts past the two dashes. For "--123-- x" it stops at 5, where the closing
    // dashes begin; for "--summary" it stops at 2, meaning no digits. The npos test must precede
    // the second compare, which throws for a position past the end.
    const std::string::size_type digits = line.find_first_not_of("0123456789", 2);
    return line.compare(0, 2, "--") == 0 && digits > 2 && digits != std::string::npos &&
           line.compare(digits, 2, "--") == 0;
}

} // namespace

std::string without_lines(const std::string &text, bool (*drop)(const std::string &line))
{
    std::string kept;
    for (std::string::size_type at = 0, end; at < text.size(); at = end) {
        // The minimum covers a last line without a newline: in "a\nb" the first end is 2, and for
        // "b" find gives npos, so end becomes 3, the size.
        end = std::min(text.find('\n', at), text.size() - 1) + 1;
        const std::string line = text.substr(at, end - at);
        if (!drop(line))
            kept += line;
    }
    return kept;
}

std::string text_mode(const std::string &text)
{
    const char *mode = std::getenv("HDFMDX_TEST_TEXT_MODE");
    if (mode == nullptr || std::string(mode) != "crlf")
        return text;
    // A CR already before an LF is kept, so translating a text twice would give two CRs.
    std::string translated;
    for (const char c : text) {
        if (c == '\n')
            translated += '\r';
        translated += c;
    }
    return translated;
}

std::string announced(const std::string &input, const std::string &output)
{
    return text_mode("\nInput HDF-EOS file is " + input + ".\nOutput metadata file is " + output + ".\n...\n");
}

std::string finished(const std::string &input, const std::string &output)
{
    // announced has already translated its part, so only the new text goes through text_mode.
    return announced(input, output) + text_mode("Finished.\n\n");
}

// HDFMDX_TEST_WRAPPER, when set, is a command (words split at blanks) that
// runs the tool, such as valgrind with its options.
RunResult run_hdfmdx(const std::vector<std::string> &args, unsigned timeout_seconds,
                     const std::vector<std::string> &environment, const WhileRunning &while_running)
{
    const char *binary = std::getenv("HDFMDX_TEST_BINARY");
    const std::string tool = binary != nullptr && *binary != '\0' ? binary : built::hdfmdx;
    const char *wrapper = std::getenv("HDFMDX_TEST_WRAPPER");
    if (wrapper == nullptr || *wrapper == '\0')
        return run_program(tool, args, timeout_seconds, environment, while_running);
    std::vector<std::string> words;
    // Quotes have no meaning here, so no word of the wrapper can contain a blank.
    std::istringstream split(wrapper);
    for (std::string word; split >> word;)
        words.push_back(word);
    words.push_back(tool);
    words.insert(words.end(), args.begin(), args.end());
    // With "/opt/wrap -q" the program is /opt/wrap and its arguments are -q, the tool and args.
    // execv does not search PATH, so the first word must be a path.
    const std::string program = words.front();
    words.erase(words.begin());
    // A wrapped run gets six times the limit: 60 seconds for the default 10.
    RunResult result = run_program(program, words, timeout_seconds * 6, environment, while_running);
    result.err = without_lines(result.err, valgrind_note);
    return result;
}

ScratchDir::ScratchDir()
{
    // mkdtemp replaces the six X in place, so pattern holds the real name afterwards.
    std::string pattern = testing::TempDir() + "hdfmdx-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed for " + pattern);
    dir_ = pattern;
}

ScratchDir::~ScratchDir()
{
    // With an error code remove_all reports a failed removal instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string read_file(const std::string &path)
{
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string &path, const std::string &contents)
{
    std::ofstream(path, std::ios::binary) << contents;
}

bool file_exists(const std::string &path)
{
    // lstat does not follow links, so a dangling link counts as existing, while is_regular_file
    // judges the target.
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

bool is_regular_file(const std::string &path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}
