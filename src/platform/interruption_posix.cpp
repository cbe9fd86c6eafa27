// Interruption on POSIX systems. A helper forked before the run confines
// itself (a confined run may remove no file) waits on a socket pair; the
// run's handler asks it to remove the output, waits for its answer and lets
// the signal end the process. The helper ignores the signals the run is
// sent (Ctrl-C reaches the whole process group), holds none of the run's
// streams, reads nothing but its socket and ends when the run does, whose
// end closes the pair. A socket rather than a pipe: a helper already gone
// must not end the run by SIGPIPE in place of its own signal.
#include "platform/interruption.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <initializer_list>

namespace {

constexpr int handled_signals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t handled = sizeof handled_signals / sizeof handled_signals[0];

// The run's end of the pair, and what the signals did before.
int helper_fd = -1;
struct sigaction previous_actions[handled];

void remove_output_and_end(int signal_number)
{
    const char request = 'r';
    char answer = 0;
    if (send(helper_fd, &request, 1, MSG_NOSIGNAL) == 1)
        while (recv(helper_fd, &answer, 1, 0) == -1 && errno == EINTR) {
        }
    // SA_RESETHAND has given the signal its default action back, so raised
    // again it ends the process as soon as this handler returns.
    raise(signal_number);
}

// Removes output_path only while it names the file the run opened, not
// whatever was put in its place since.
void remove_if_still(const char *output_path, const struct stat &opened)
{
    struct stat now;
    if (lstat(output_path, &now) == 0 && now.st_dev == opened.st_dev && now.st_ino == opened.st_ino)
        unlink(output_path);
}

[[noreturn]] void remove_output_on_request(const char *output_path, const struct stat &opened, int run_fd)
{
    for (const int signal_number : handled_signals)
        signal(signal_number, SIG_IGN);
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        close(stream);
    char request = 0;
    ssize_t got;
    while ((got = recv(run_fd, &request, 1, 0)) == -1 && errno == EINTR) {
    }
    if (got == 1) {
        remove_if_still(output_path, opened);
        const char answer = 'd';
        if (send(run_fd, &answer, 1, MSG_NOSIGNAL) != 1)
            _exit(1);
    }
    _exit(0);
}

} // namespace

void remove_output_if_interrupted(std::FILE *output, const char *output_path)
{
    // A device or a pipe given as the output (/dev/null, /dev/stdout) is
    // never the run's to remove.
    struct stat opened;
    if (fstat(fileno(output), &opened) != 0 || !S_ISREG(opened.st_mode))
        return;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        return;
    const pid_t helper = fork();
    if (helper == 0) {
        close(pair[0]);
        remove_output_on_request(output_path, opened, pair[1]);
    }
    close(pair[1]);
    if (helper == -1) {
        close(pair[0]);
        return;
    }
    helper_fd = pair[0];

    struct sigaction action = {};
    action.sa_handler = remove_output_and_end;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : handled_signals)
        sigaddset(&action.sa_mask, signal_number);
    for (std::size_t i = 0; i < handled; ++i) {
        // A signal the run was started to ignore (nohup, a background job)
        // stays ignored.
        sigaction(handled_signals[i], nullptr, &previous_actions[i]);
        if (previous_actions[i].sa_handler != SIG_IGN)
            sigaction(handled_signals[i], &action, nullptr);
    }
}

void keep_output_if_interrupted()
{
    if (helper_fd == -1)
        return;
    for (std::size_t i = 0; i < handled; ++i)
        sigaction(handled_signals[i], &previous_actions[i], nullptr);
    // The helper reads the end of the pair and ends without a word.
    close(helper_fd);
    helper_fd = -1;
}
