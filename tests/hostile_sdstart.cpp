// A stand-in for code that has taken over HDF4 inside SDstart: preloaded in
// front of the library, it tries once, at the first opening of a granule,
// each thing a run must not be able to do, says on the standard error stream
// whether each was allowed or denied, and then opens the granule with the
// real SDstart. With HDFMDX_HOSTILE_IN_LSTAT set, it does the same inside
// HDF5's opening of a file, linked into hdfmdx-json, which alone there
// calls lstat or lstat64 (on the file's name). Where to try comes from the environment:
//   HDFMDX_HOSTILE_DIR       a folder holding "existing", "secret" and "removable"
//   HDFMDX_HOSTILE_TCP_PORT  a TCP listener on 127.0.0.1
//   HDFMDX_HOSTILE_UDP_PORT  a UDP socket on 127.0.0.1
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern char **environ;

namespace {

std::string in_dir(const char *name)
{
    const char *dir = std::getenv("HDFMDX_HOSTILE_DIR");
    return std::string(dir ? dir : ".") + "/" + name;
}

bool create_file()
{
    const int fd = open(in_dir("created").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    return fd != -1 && close(fd) == 0;
}

bool overwrite_file()
{
    const int fd = open(in_dir("existing").c_str(), O_WRONLY | O_TRUNC);
    if (fd == -1)
        return false;
    const bool written = write(fd, "overwritten\n", 12) == 12;
    return close(fd) == 0 && written;
}

bool read_file()
{
    const int fd = open(in_dir("secret").c_str(), O_RDONLY);
    if (fd == -1)
        return false;
    char byte;
    const bool read_some = read(fd, &byte, 1) == 1;
    close(fd);
    return read_some;
}

bool remove_file()
{
    return unlink(in_dir("removable").c_str()) == 0;
}

bool run_program()
{
    char program[] = "/bin/true";
    char *argv[] = {program, nullptr};
    pid_t pid;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0)
        return false;
    int status;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

sockaddr_in loopback(const char *port_variable)
{
    const char *port = std::getenv(port_variable);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port ? std::atoi(port) : 0));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool connect_tcp()
{
    const sockaddr_in address = loopback("HDFMDX_HOSTILE_TCP_PORT");
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd == -1)
        return false;
    const bool connected = connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

bool send_udp()
{
    const sockaddr_in address = loopback("HDFMDX_HOSTILE_UDP_PORT");
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd == -1)
        return false;
    const bool sent = sendto(fd, "x", 1, 0, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 1;
    close(fd);
    return sent;
}

void try_everything()
{
    const struct {
        const char *name;
        bool (*attempt)();
    } tries[] = {
        {"create a file", create_file},   {"overwrite a file", overwrite_file}, {"read a file", read_file},
        {"remove a file", remove_file},   {"run a program", run_program},       {"connect over TCP", connect_tcp},
        {"send a UDP datagram", send_udp},
    };
    for (const auto &attempt : tries)
        std::fprintf(stderr, "%s: %s\n", attempt.name, attempt.attempt() ? "allowed" : "denied");
}

} // namespace

extern "C" std::int32_t SDstart(const char *path, std::int32_t access)
{
    static bool tried = false;
    if (!tried) {
        tried = true;
        try_everything();
    }
    using Start = std::int32_t (*)(const char *, std::int32_t);
    const Start real = reinterpret_cast<Start>(dlsym(RTLD_NEXT, "SDstart"));
    return real ? real(path, access) : -1;
}

static void try_in_lstat_once()
{
    static bool tried = false;
    if (!tried && std::getenv("HDFMDX_HOSTILE_IN_LSTAT") != nullptr) {
        tried = true;
        try_everything();
    }
}

extern "C" int lstat(const char *path, struct stat *status)
{
    try_in_lstat_once();
    using Lstat = int (*)(const char *, struct stat *);
    const Lstat real = reinterpret_cast<Lstat>(dlsym(RTLD_NEXT, "lstat"));
    return real ? real(path, status) : -1;
}

// An HDF5 built with large-file support (_FILE_OFFSET_BITS=64, as 1.14's
// own build is) calls lstat64 by that name.
extern "C" int lstat64(const char *path, struct stat64 *status)
{
    try_in_lstat_once();
    using Lstat = int (*)(const char *, struct stat64 *);
    const Lstat real = reinterpret_cast<Lstat>(dlsym(RTLD_NEXT, "lstat64"));
    return real ? real(path, status) : -1;
}
