// Confinement with Landlock (files, TCP, scopes) and a seccomp filter (the
// sockets Landlock does not cover). Landlock's interface is defined here, as
// of its ABI 6, because the C library's headers may know only an older one;
// each right is asked for only where the running kernel's ABI has it.
#include "platform/confinement.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#ifndef SYS_landlock_create_ruleset
#define SYS_landlock_create_ruleset 444
#define SYS_landlock_add_rule 445
#define SYS_landlock_restrict_self 446
#endif

namespace {

namespace landlock {

constexpr unsigned create_ruleset_version = 1U << 0;
constexpr int rule_path_beneath = 1;

constexpr std::uint64_t fs_execute = 1ULL << 0;
constexpr std::uint64_t fs_read_file = 1ULL << 2;
constexpr std::uint64_t fs_read_dir = 1ULL << 3;
// ABI 1: execute, write, read, read a folder, remove and make every kind of entry.
constexpr std::uint64_t fs_abi1 = (1ULL << 13) - 1;
constexpr std::uint64_t fs_refer = 1ULL << 13;    // ABI 2
constexpr std::uint64_t fs_truncate = 1ULL << 14; // ABI 3
constexpr std::uint64_t fs_ioctl_dev = 1ULL << 15; // ABI 5

constexpr std::uint64_t net_bind_tcp = 1ULL << 0; // ABI 4
constexpr std::uint64_t net_connect_tcp = 1ULL << 1;

constexpr std::uint64_t scope_abstract_unix_socket = 1ULL << 0; // ABI 6
constexpr std::uint64_t scope_signal = 1ULL << 1;

struct RulesetAttr {
    std::uint64_t handled_access_fs;
    std::uint64_t handled_access_net;
    std::uint64_t scoped;
};

struct __attribute__((packed)) PathBeneathAttr {
    std::uint64_t allowed_access;
    std::int32_t parent_fd;
};

constexpr std::uint64_t kept_open = confinement_leaves_reading_open ? fs_read_file | fs_read_dir | fs_execute : 0;

RulesetAttr ruleset_for(long abi)
{
    RulesetAttr attr{};
    attr.handled_access_fs = fs_abi1;
    if (abi >= 2)
        attr.handled_access_fs |= fs_refer;
    if (abi >= 3)
        attr.handled_access_fs |= fs_truncate;
    if (abi >= 5)
        attr.handled_access_fs |= fs_ioctl_dev;
    attr.handled_access_fs &= ~kept_open;
    if (abi >= 4)
        attr.handled_access_net = net_bind_tcp | net_connect_tcp;
    if (abi >= 6)
        attr.scoped = scope_abstract_unix_socket | scope_signal;
    return attr;
}

} // namespace landlock

// Owns a file descriptor; -1 holds none.
class FileDescriptor {
public:
    explicit FileDescriptor(long fd) : fd_(int(fd)) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

void restrict_files_and_network(const char *const *input_paths, int count)
{
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, landlock::create_ruleset_version);
    if (abi < 1)
        return;
    const landlock::RulesetAttr attr = landlock::ruleset_for(abi);
    const FileDescriptor ruleset(syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0));
    if (ruleset.get() < 0)
        return;

    // The rule names the file itself: a path swapped after this opens nothing
    // else. A folder gets no rule, since a rule on it would reach the files in it.
    const std::uint64_t input_access = landlock::fs_read_file & attr.handled_access_fs;
    for (int i = 0; i < count; ++i) {
        const FileDescriptor input(open(input_paths[i], O_PATH | O_CLOEXEC));
        struct stat input_status;
        if (input_access != 0 && input.get() >= 0 && fstat(input.get(), &input_status) == 0 &&
            !S_ISDIR(input_status.st_mode)) {
            const landlock::PathBeneathAttr rule{input_access, input.get()};
            if (syscall(SYS_landlock_add_rule, ruleset.get(), landlock::rule_path_beneath, &rule, 0) != 0)
                return;
        }
    }
    syscall(SYS_landlock_restrict_self, ruleset.get(), 0);
}

void refuse_sockets()
{
#if defined(__x86_64__) || defined(__aarch64__)
#if defined(__x86_64__)
    constexpr std::uint32_t native_arch = AUDIT_ARCH_X86_64;
#else
    constexpr std::uint32_t native_arch = AUDIT_ARCH_AARCH64;
#endif
    // Calls of another ABI (i386's socketcall, x32) and io_uring, which
    // could make sockets past this filter, are refused with socket itself.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, native_arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#if defined(__x86_64__)
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, __X32_SYSCALL_BIT, 2, 0),
#else
        BPF_JUMP(BPF_JMP | BPF_JA, 0, 0, 0),
#endif
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{sizeof filter / sizeof filter[0], filter};
    prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0);
#endif
}

} // namespace

void confine_to_inputs(const char *const *input_paths, int count)
{
    // Without it neither Landlock nor seccomp may be applied by an
    // unprivileged process.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return;
    restrict_files_and_network(input_paths, count);
    refuse_sockets();
}

void confine_to_input(const char *input_path)
{
    confine_to_inputs(&input_path, 1);
}
