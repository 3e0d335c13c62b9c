// SPDX-License-Identifier: MIT
// server/sandbox/sandbox.cpp: a child under rlimits, Landlock (files, TCP) and a seccomp allow-list,
// as an unprivileged user with no capabilities and no descriptor but its own.
#include "server/sandbox/sandbox.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <linux/landlock.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

// The kernel's Landlock ABI as it stands, newer than some system headers: fields and rights are
// only ever added, and a ruleset says how much of it it uses by its size.
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif
#ifndef LANDLOCK_ACCESS_FS_IOCTL_DEV
#define LANDLOCK_ACCESS_FS_IOCTL_DEV (1ULL << 15)
#endif

namespace server {
namespace {

// Declared here so that the fields exist whatever the system header knows. Order and widths are
// the kernel's: 8 bytes each, so a prefix of 8, 16 or 24 bytes is itself a valid older form.
struct RulesetAttr {
    std::uint64_t handledAccessFs;
    std::uint64_t handledAccessNet;  // ABI 4: TCP bind (1) and connect (2)
    std::uint64_t scoped;            // ABI 6: abstract UNIX sockets (1) and signals (2) stay inside
};

// 1 MiB for each of the two output streams; Drain throws away what comes after it.
constexpr std::size_t kOutputLimit = 1 << 20;

// Owns one descriptor and closes it on every way out, exceptions included; -1 means it holds none.
// It cannot be copied, since two owners would close the same number twice, perhaps after it was
// given to another file.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    void Reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// With no attributes and the version flag the call makes no ruleset but returns the ABI number, or
// -1 where the kernel has no Landlock. The answer is asked for once and kept for the process.
int LandlockAbi() {
    static const int abi = static_cast<int>(
        syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION));
    return abi;
}

// The rights a kernel of this ABI knows. The ruleset handles them all, so each is refused unless a
// rule grants it; naming one the kernel does not know would make the call fail. ABI 3, for
// example, gets REFER and TRUNCATE but not IOCTL_DEV.
std::uint64_t FileRights(int abi) {
    std::uint64_t all =
        LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_READ_FILE |
        LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_REMOVE_DIR |
        LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
        LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SOCK |
        LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
    // REFER covers renaming or linking a file into another directory.
    if (abi >= 2) all |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3) all |= LANDLOCK_ACCESS_FS_TRUNCATE;
    if (abi >= 5) all |= LANDLOCK_ACCESS_FS_IOCTL_DEV;
    return all;
}

// Made in the parent, so the child after fork only makes system calls.
int MakeRuleset(const std::string& workDir, const std::vector<std::string>& readable) {
    const int abi = LandlockAbi();
    // RunSandboxed takes -1 to mean that there is no ruleset, and its child then skips the
    // Landlock step.
    if (abi < 1) return -1;
    // Both network rights and both scopes are handled and no rule below grants a port, so every
    // TCP bind and connect is refused where the ABI covers them.
    RulesetAttr attr{FileRights(abi), 3, 3};
    // An older kernel refuses a longer structure whose extra bytes are not zero, so only the
    // fields it knows are passed: ABI 3 gets 8 bytes, ABI 5 gets 16, ABI 6 gets 24.
    const std::size_t size = abi >= 6 ? 24 : abi >= 4 ? 16 : 8;
    const int ruleset = static_cast<int>(syscall(SYS_landlock_create_ruleset, &attr, size, 0));
    if (ruleset < 0) throw std::runtime_error(std::string("landlock: ") + std::strerror(errno));
    const std::uint64_t readDir =
        LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
    // Grants `rights` on a path and, for a directory, on everything beneath it. The descriptor
    // only names the place, so O_PATH is enough, and it may be closed once the rule is added.
    auto allow = [&](const std::string& path, std::uint64_t rights) {
        Fd fd(open(path.c_str(), O_PATH | O_CLOEXEC));
        if (fd.Get() < 0) return;  // what is not there needs no rule
        struct stat st {};
        if (fstat(fd.Get(), &st) != 0) return;
        landlock_path_beneath_attr rule{};
        // A file takes only the rights that concern files.
        const std::uint64_t fileOnly = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE |
                                       LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_TRUNCATE |
                                       LANDLOCK_ACCESS_FS_IOCTL_DEV;
        // The kernel refuses a rule that gives directory rights to a plain file. For the binary,
        // `readDir` shrinks to execute and read.
        rule.allowed_access = S_ISDIR(st.st_mode) ? rights : (rights & fileOnly & FileRights(abi));
        rule.parent_fd = fd.Get();
        if (syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0) {
            const int e = errno;
            // The ruleset is still a bare number here, with no Fd to close it when the exception
            // leaves. errno was saved first because close may change it.
            close(ruleset);
            throw std::runtime_error("landlock rule for " + path + ": " + std::strerror(e));
        }
    };
    for (const char* system : {"/usr", "/lib", "/lib64", "/etc/ld.so.cache", "/etc/ld.so.preload"})
        allow(system, readDir);
    for (const std::string& path : readable) allow(path, readDir);
    // The work folder is the one directory the child may write, create, rename and delete in.
    allow(workDir, FileRights(abi));
    allow("/dev/null", LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                           (abi >= 3 ? LANDLOCK_ACCESS_FS_TRUNCATE : 0));
    // The caller owns the descriptor and has to close it.
    return ruleset;
}

// What a headless re-play calls, found by tracing real ones (strace -f -c), and what the loader and
// the C library need on their way there: anything else gets EPERM. No process, socket, trace,
// signal to others, namespace or mount call is in it.
constexpr int kAllowed[] = {
    SCMP_SYS(access),
    SCMP_SYS(arch_prctl),
    SCMP_SYS(brk),
    SCMP_SYS(capget),
    SCMP_SYS(clock_getres),
    SCMP_SYS(clock_gettime),
    SCMP_SYS(clock_nanosleep),
    SCMP_SYS(close),
    SCMP_SYS(dup),
    SCMP_SYS(dup2),
    SCMP_SYS(dup3),
    SCMP_SYS(execve),
    SCMP_SYS(exit),
    SCMP_SYS(exit_group),
    SCMP_SYS(faccessat),
    SCMP_SYS(faccessat2),
    SCMP_SYS(fchmod),
    SCMP_SYS(fcntl),
    SCMP_SYS(fdatasync),
    SCMP_SYS(flock),
    SCMP_SYS(fstat),
    SCMP_SYS(fsync),
    SCMP_SYS(ftruncate),
    SCMP_SYS(futex),
    SCMP_SYS(getcwd),
    SCMP_SYS(getdents64),
    SCMP_SYS(getegid),
    SCMP_SYS(geteuid),
    SCMP_SYS(getgid),
    SCMP_SYS(getpgrp),
    SCMP_SYS(getpid),
    SCMP_SYS(getppid),
    SCMP_SYS(getrandom),
    SCMP_SYS(getrusage),
    SCMP_SYS(gettid),
    SCMP_SYS(gettimeofday),
    SCMP_SYS(getuid),
    SCMP_SYS(lseek),
    SCMP_SYS(lstat),
    SCMP_SYS(madvise),
    SCMP_SYS(mkdir),
    SCMP_SYS(mkdirat),
    SCMP_SYS(mmap),
    SCMP_SYS(mprotect),
    SCMP_SYS(mremap),
    SCMP_SYS(munmap),
    SCMP_SYS(nanosleep),
    SCMP_SYS(newfstatat),
    SCMP_SYS(open),
    SCMP_SYS(openat),
    SCMP_SYS(pread64),
    SCMP_SYS(prlimit64),
    SCMP_SYS(pwrite64),
    SCMP_SYS(read),
    SCMP_SYS(readlink),
    SCMP_SYS(readlinkat),
    SCMP_SYS(readv),
    SCMP_SYS(rename),
    SCMP_SYS(renameat),
    SCMP_SYS(renameat2),
    SCMP_SYS(rmdir),
    SCMP_SYS(rseq),
    SCMP_SYS(rt_sigaction),
    SCMP_SYS(rt_sigprocmask),
    SCMP_SYS(rt_sigreturn),
    SCMP_SYS(sched_yield),
    SCMP_SYS(set_robust_list),
    SCMP_SYS(set_tid_address),
    SCMP_SYS(sigaltstack),
    SCMP_SYS(stat),
    SCMP_SYS(statx),
    SCMP_SYS(sysinfo),
    SCMP_SYS(umask),
    SCMP_SYS(uname),
    SCMP_SYS(unlink),
    SCMP_SYS(unlinkat),
    SCMP_SYS(write),
    SCMP_SYS(writev),
};

// Builds the filter with libseccomp and returns it as plain BPF instructions. This happens in the
// parent because the library allocates memory; the child then needs a single prctl to install it.
// In the sanitizer builds clone3 answers ENOSYS, so that the C library falls back to clone, whose
// flags a filter can see in a register.
std::vector<sock_filter> MakeFilter() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' runtimes call much more (their own threads, /proc, ptrace for leaks): these
    // builds keep a deny-list of the dangerous calls instead.
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
    if (ctx == nullptr) throw std::runtime_error("seccomp_init failed");
    const int denied[] = {SCMP_SYS(socket),
                          SCMP_SYS(socketpair),
                          SCMP_SYS(connect),
                          SCMP_SYS(bind),
                          SCMP_SYS(listen),
                          SCMP_SYS(accept),
                          SCMP_SYS(accept4),
                          SCMP_SYS(sendto),
                          SCMP_SYS(process_vm_readv),
                          SCMP_SYS(process_vm_writev),
                          SCMP_SYS(mount),
                          SCMP_SYS(umount2),
                          SCMP_SYS(unshare),
                          SCMP_SYS(setns),
                          SCMP_SYS(chroot),
                          SCMP_SYS(pivot_root),
                          SCMP_SYS(keyctl),
                          SCMP_SYS(add_key),
                          SCMP_SYS(request_key),
                          SCMP_SYS(bpf),
                          SCMP_SYS(perf_event_open),
                          SCMP_SYS(io_uring_setup),
                          SCMP_SYS(userfaultfd),
                          SCMP_SYS(kexec_load),
                          SCMP_SYS(init_module),
                          SCMP_SYS(finit_module),
                          SCMP_SYS(reboot),
                          SCMP_SYS(swapon),
                          SCMP_SYS(fork),
                          SCMP_SYS(vfork)};
    for (int call : denied) {
        if (seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), call, 0) != 0) {
            // The context is not owned by any object, so each failure releases it by hand before
            // throwing.
            seccomp_release(ctx);
            throw std::runtime_error("seccomp_rule_add failed");
        }
    }
    // Threads only: a clone without CLONE_THREAD is a new process.
    if (seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(clone), 1,
                         SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0)) != 0 ||
        seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) != 0) {
        seccomp_release(ctx);
        throw std::runtime_error("seccomp_rule_add failed");
    }
#else
    // The default action is to refuse with EPERM rather than kill, so a re-play that tries an
    // unlisted call sees an ordinary error and may go on.
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (ctx == nullptr) throw std::runtime_error("seccomp_init failed");
    for (int call : kAllowed) {
        if (seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 0) != 0) {
            seccomp_release(ctx);
            throw std::runtime_error("seccomp_rule_add failed");
        }
    }
    // A terminal's questions only (isatty, its size): no other device is the re-play's to drive.
    for (const unsigned long request :
         {static_cast<unsigned long>(TCGETS), static_cast<unsigned long>(TIOCGWINSZ)}) {
        // The rule compares ioctl's second argument, the request, so the call passes for these two
        // values and falls to the default for others.
        if (seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(ioctl), 1,
                             SCMP_A1(SCMP_CMP_EQ, request)) != 0) {
            seccomp_release(ctx);
            throw std::runtime_error("seccomp_rule_add failed");
        }
    }
#endif
    // libseccomp 2.5 writes the program to a descriptor only: a pipe brings it back.
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        seccomp_release(ctx);
        throw std::runtime_error("pipe failed");
    }
    Fd reader(pipeFds[0]), writer(pipeFds[1]);
    // The whole program is written before any of it is read, so it has to fit in the pipe. The
    // kernel takes at most 4096 instructions of 8 bytes, 32 KiB, and a pipe holds 64 KiB by
    // default.
    const int rc = seccomp_export_bpf(ctx, writer.Get());
    seccomp_release(ctx);
    // The loop below ends at end of file, which comes only when no write end is open; without this
    // it would wait for ever.
    writer.Reset();
    if (rc != 0) throw std::runtime_error("seccomp_export_bpf failed");
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = read(reader.Get(), buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<std::size_t>(n));
    // The bytes are whole 8-byte instructions, so 800 bytes make a program of 100.
    std::vector<sock_filter> program(bytes.size() / sizeof(sock_filter));
    std::memcpy(program.data(), bytes.data(), program.size() * sizeof(sock_filter));
    return program;
}

// Reads until the pipe is empty (when non-blocking) or at its end. Reading goes on past the limit,
// with the bytes dropped, because a child facing a full pipe would block in its write. With
// 1048000 bytes kept, a read of 8192 adds the last 576.
void Drain(int fd, std::string& into) {
    char buffer[8192];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return;
        if (into.size() < kOutputLimit)
            into.append(buffer, std::min(static_cast<std::size_t>(n), kOutputLimit - into.size()));
    }
}

// Who the child runs as: a server running as root plays runs as "nobody", never as root.
struct Identity {
    bool change = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Looked up before the fork, since the user database is read through the C library, which the
// child must not rely on. A "nobody" whose uid is 0 is refused like a missing one, as changing to
// it would change nothing.
Identity ChildIdentity() {
    Identity id;
    if (geteuid() != 0) return id;  // already a user of its own (the unit's dynamic user)
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // A missing user is not an error for getpwnam_r: it returns 0 and leaves `found` null, so both
    // are tested.
    if (getpwnam_r("nobody", &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || entry.pw_uid == 0)
        throw std::runtime_error(
            "running as root, but there is no user 'nobody' to play runs again as");
    id.change = true;
    id.uid = entry.pw_uid;
    id.gid = entry.pw_gid;
    return id;
}

// Closes every descriptor from 3 on but `keepA` and `keepB` (-1: none).
int CloseAllBut(int keepA, int keepB) {
    // An empty range counts as success: when the first kept descriptor is 3, there is nothing to
    // close before it.
    const auto range = [](unsigned first, unsigned last) {
        return first > last ? 0 : static_cast<int>(syscall(SYS_close_range, first, last, 0));
    };
    // `from` is the lowest number not yet dealt with. Keeping 9 and 5 closes 3 to 4, then 6 to 8,
    // then 10 and up; a -1 is below `from` and is passed over.
    unsigned from = 3;
    for (const int keep : {std::min(keepA, keepB), std::max(keepA, keepB)}) {
        if (keep < static_cast<int>(from)) continue;
        if (range(from, static_cast<unsigned>(keep) - 1) != 0) return -1;
        from = static_cast<unsigned>(keep) + 1;
    }
    return range(from, ~0U);
}

// Empties the effective, permitted and inheritable sets of the calling thread. Version 3 splits
// the 64 capability bits over two 32-bit entries, hence the array of two.
int DropCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    return static_cast<int>(syscall(SYS_capset, &header, data));
}

// Sends the errno to the parent, which turns it into an exception. _exit is used because exit
// would run the server's own exit handlers and flush its copied buffers in the child.
[[noreturn]] void ChildFails(int statusFd, int err) {
    const ssize_t ignored = write(statusFd, &err, sizeof err);
    (void)ignored;
    _exit(127);
}

}  // namespace

// False on a kernel without Landlock, where RunSandboxed still applies the limits, the user change
// and the seccomp filter.
bool FilesConfined() { return LandlockAbi() >= 1; }

// Prepares everything that allocates or may throw, forks, lets the child confine itself step by
// step and execute the binary, then collects its output until it ends or the wall limit passes. A
// program that fails or is killed is reported in the result; a sandbox that could not be set up
// throws.
SandboxResult RunSandboxed(const std::string& binary, const std::vector<std::string>& args,
                           const std::string& workDir, const std::vector<std::string>& readable,
                           const SandboxLimits& limits) {
    std::vector<std::string> readableAll = readable;
    // Without a rule of its own, a binary outside the system folders could not be executed under
    // the ruleset.
    readableAll.push_back(binary);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' runtimes read their own process's maps at start.
    readableAll.push_back("/proc");
    readableAll.push_back("/sys");
#endif
    const Identity identity = ChildIdentity();
    // Landlock only takes rights away: the folder's ordinary permissions must let the new user
    // write there too, and only root can hand it over.
    if (identity.change && chown(workDir.c_str(), identity.uid, identity.gid) != 0)
        throw std::runtime_error("cannot give " + workDir +
                                 " to the sandbox's user: " + std::strerror(errno));
    Fd ruleset(MakeRuleset(workDir, readableAll));
    const std::vector<sock_filter> filter = MakeFilter();
    // Points into `filter`, which has to stay alive and unchanged until the child has installed
    // it. The kernel only reads the instructions, so casting const away is harmless.
    sock_fprog program{static_cast<unsigned short>(filter.size()),
                       const_cast<sock_filter*>(filter.data())};

    std::vector<std::string> argStrings = {binary};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `argStrings`, which must not be changed or grow
    // after this. The same holds for `envp` and `envStrings`.
    for (std::string& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The list is built from nothing rather than from the server's environment, so what the server
    // was started with does not reach the child.
    std::vector<std::string> envStrings = {
        "PATH=/usr/bin:/bin", "HOME=" + workDir,          "TMPDIR=" + workDir,
        "LC_ALL=C",           "XDG_DATA_HOME=" + workDir, "XDG_CONFIG_HOME=" + workDir};
#if defined(__SANITIZE_ADDRESS__)
    // The leak checker stops the world with ptrace, which the filter refuses.
    const char* asan = std::getenv("ASAN_OPTIONS");
    envStrings.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                         (asan && *asan ? ":" : "") + "detect_leaks=0");
#endif
    if (const char* lsan = std::getenv("LSAN_OPTIONS"))
        envStrings.push_back(std::string("LSAN_OPTIONS=") + lsan);
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    // The first two pipes carry the child's output. The third carries an errno if the set-up
    // fails; being close-on-exec, it closes by itself when execve succeeds, so the parent reads
    // end of file as success.
    int outPipe[2], errPipe[2], statusPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    Fd outRead(outPipe[0]), outWrite(outPipe[1]);
    if (pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    Fd errRead(errPipe[0]), errWrite(errPipe[1]);
    if (pipe2(statusPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    Fd statusRead(statusPipe[0]), statusWrite(statusPipe[1]);

    // Taken before the fork, so the time to set up the sandbox counts towards the wall limit.
    const auto started = std::chrono::steady_clock::now();
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        // Only system calls from here on: the parent has other threads.
        const int status = statusWrite.Get();
        // A process group of its own, numbered as the child's pid, lets the parent kill whatever
        // belongs to it with kill(-pid).
        setpgid(0, 0);
        const int devNull = open("/dev/null", O_RDONLY);
        // The copies made by dup2 are not close-on-exec, unlike the pipes' own descriptors, so 0,
        // 1 and 2 survive the execve.
        if (devNull < 0 || dup2(devNull, 0) < 0 || dup2(outWrite.Get(), 1) < 0 ||
            dup2(errWrite.Get(), 2) < 0)
            ChildFails(status, errno);
        // Nothing of the server's reaches the child: not its sockets, not its database.
        if (CloseAllBut(status, ruleset.Get()) != 0) ChildFails(status, errno);
        // Before the user changes: the folder is reached from here, whatever its parents allow.
        if (chdir(workDir.c_str()) != 0) ChildFails(status, errno);
        const auto limit = [&](int resource, rlim_t soft, rlim_t hard) {
            const rlimit r{soft, hard};
            if (setrlimit(resource, &r) != 0) ChildFails(status, errno);
        };
        // The soft limit sends SIGXCPU, which a program can catch; the hard one, a second later,
        // kills it.
        limit(RLIMIT_CPU, static_cast<rlim_t>(limits.cpuSeconds),
              static_cast<rlim_t>(limits.cpuSeconds) + 1);
        // Zero means no limit on the address space.
        if (limits.addressSpace != 0) limit(RLIMIT_AS, limits.addressSpace, limits.addressSpace);
        // Holds for each file written, not for their sum, and does not touch the output pipes.
        limit(RLIMIT_FSIZE, limits.fileBytes, limits.fileBytes);
        limit(RLIMIT_CORE, 0, 0);
        limit(RLIMIT_NOFILE, 64, 64);
        // EINVAL only says that this kernel has no capability of that number, so the loop may run
        // to 63 on any of them.
        if (identity.change) {
            // Root's capabilities go from the bounding set first, while it may still drop them.
            for (int cap = 0; cap <= 63; ++cap)
                if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno != EINVAL)
                    ChildFails(status, errno);
            // The order matters: once the uid is no longer root's, the groups cannot be changed.
            // Real, effective and saved ids are all set, so no saved id is left to return to.
            if (setgroups(0, nullptr) != 0 ||
                setresgid(identity.gid, identity.gid, identity.gid) != 0 ||
                setresuid(identity.uid, identity.uid, identity.uid) != 0)
                ChildFails(status, errno);
        }
        if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 ||
            DropCapabilities() != 0)
            ChildFails(status, errno);
        // A worker that dies takes its re-play with it (set after the user change, which clears it).
        if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) ChildFails(status, errno);
        // If the parent died before the death signal was asked for, that signal would never come;
        // a changed parent pid shows it.
        if (getppid() != parent) _exit(127);
        // Both Landlock and seccomp demand this of a process without CAP_SYS_ADMIN, which was
        // given up above. It also keeps a set-user-id program from gaining rights at execve.
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) ChildFails(status, errno);
        if (ruleset.Get() >= 0) {
            if (syscall(SYS_landlock_restrict_self, ruleset.Get(), 0) != 0)
                ChildFails(status, errno);
            close(ruleset.Get());
        }
        // Installed last, because the allow-list has no prctl, setrlimit or landlock call. What
        // still follows, execve or ChildFails's write and exit, is on it.
        if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) ChildFails(status, errno);
        execve(binary.c_str(), argv.data(), envp.data());
        ChildFails(status, errno);
    }
    // While the parent held a write end, the last reads below would never reach end of file.
    outWrite.Reset();
    errWrite.Reset();
    statusWrite.Reset();
    ruleset.Reset();

    SandboxResult result;
    // A pidfd turns readable when the process ends, so one poll can wait for output and for the
    // exit together.
    const Fd pidFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    // Drain reads until nothing is left, so on a blocking pipe it would hang here and the deadline
    // would go unchecked. Only the parent's read ends change; the child's writes still block as
    // usual.
    fcntl(outRead.Get(), F_SETFL, O_NONBLOCK);
    fcntl(errRead.Get(), F_SETFL, O_NONBLOCK);
    const auto deadline = started + std::chrono::seconds(limits.wallSeconds);
    bool exited = false;
    rusage usage{};
    while (!exited) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            // The group may not exist yet if the child has not reached setpgid, so the process is
            // killed by its own number as well.
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            result.wallTimeOut = true;
            break;
        }
        pollfd fds[3] = {
            {outRead.Get(), POLLIN, 0}, {errRead.Get(), POLLIN, 0}, {pidFd.Get(), POLLIN, 0}};
        // Waits for a second at most, or for the time left if that is shorter: 3400 ms left waits
        // 1000, 250 left waits 250.
        poll(fds, 3, static_cast<int>(std::min<long long>(left.count(), 1000)));
        Drain(outRead.Get(), result.stdoutText);
        Drain(errRead.Get(), result.stderrText);
        // Without a pidfd, poll ignores the -1 entry and the child is asked after in each round,
        // so its end is noticed within about a second.
        if (pidFd.Get() < 0 || (fds[2].revents & POLLIN)) {
            int st = 0;
            // Reaps the child and fills in its resource usage in one step.
            if (wait4(pid, &st, WNOHANG, &usage) == pid) {
                exited = true;
                if (WIFEXITED(st)) result.exitCode = WEXITSTATUS(st);
                else if (WIFSIGNALED(st)) result.signal = WTERMSIG(st);
            }
        }
    }
    if (result.wallTimeOut) {
        int st = 0;
        // The child has been sent SIGKILL, so this blocking wait ends soon; it reaps the process
        // and still gives the CPU time used.
        wait4(pid, &st, 0, &usage);
        result.signal = SIGKILL;
    }
    kill(-pid, SIGKILL);  // anything it left behind in its group
    // Blocking again, so that Drain now reads to end of file and takes what was written between
    // the last round and the exit.
    fcntl(outRead.Get(), F_SETFL, 0);
    fcntl(errRead.Get(), F_SETFL, 0);
    Drain(outRead.Get(), result.stdoutText);
    Drain(errRead.Get(), result.stderrText);
    int err = 0;
    // A whole int means that a step before or at execve failed, and exit code 127 is then not the
    // program's own. End of file means the binary was started.
    if (read(statusRead.Get(), &err, sizeof err) == static_cast<ssize_t>(sizeof err))
        throw std::runtime_error(std::string("the sandbox could not start ") + binary + ": " +
                                 std::strerror(err));
    // User and system time together: 1.5 s and 0.75 s add up to 1 whole second and 1250000
    // microseconds, 2.25.
    result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return result;
}

}  // namespace server
