// Runs a program as a child process, the way a user's shell would, and
// hands back its exit status and everything it printed.
#ifndef HDFMDX_RUN_TOOL_H
#define HDFMDX_RUN_TOOL_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct RunResult {
    int status = -1;     // the exit status, or -1 when the child did not exit
    int signal = 0;      // the signal that ended it, if one did
    bool timed_out = false;
    std::string out;     // its standard output
    std::string err;     // its standard error stream
};

// Runs program with args, killing it after timeout_seconds; environment
// holds NAME=VALUE entries set for the child alone. while_running, when
// given, is called with the child's process id once it has started.
using WhileRunning = std::function<void(pid_t)>;
RunResult run_program(const std::string &program, const std::vector<std::string> &args, unsigned timeout_seconds = 10,
                      const std::vector<std::string> &environment = {}, const WhileRunning &while_running = {});

// The built hdfmdx, or the one HDFMDX_TEST_BINARY names (a release build,
// say, run through HDFMDX_TEST_WRAPPER: qemu, wine).
RunResult run_hdfmdx(const std::vector<std::string> &args, unsigned timeout_seconds = 10,
                     const std::vector<std::string> &environment = {}, const WhileRunning &while_running = {});

// text as the tool's text streams write it: with every LF a CRLF when
// HDFMDX_TEST_TEXT_MODE is "crlf" (a Windows build), else unchanged.
std::string text_mode(const std::string &text);

// A folder of its own for one test, removed with everything in it.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    std::string path(const std::string &name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

// What hdfmdx prints on the standard output once it has taken its two
// paths, and when it has finished (in text mode).
std::string announced(const std::string &input, const std::string &output);
std::string finished(const std::string &input, const std::string &output);

// text without the lines (each with its newline) for which drop is true.
std::string without_lines(const std::string &text, bool (*drop)(const std::string &line));

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &contents);
bool file_exists(const std::string &path);
bool is_regular_file(const std::string &path);

#endif
