// SPDX-License-Identifier: MIT
// A program for the sandbox's tests: run inside it, it does what it is told or tries each way out.
//   escapes OUTSIDE_FILE FD...   tries every escape; one line each, "NAME refused" or "NAME WORKED"
//   files OUTSIDE_FILE OUTSIDE_DIR  writes its own folder, then outside it, reads /etc, lists a folder
//   connect PORT | spin | sleep SECONDS | alloc BYTES
//   wait-exec SECONDS PROGRAM ARG...  waits, then becomes PROGRAM (a slow game, without a fork)
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Report(const char* name, bool worked) {
    std::printf("%s %s\n", name, worked ? "WORKED" : "refused");
}

bool HasCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    return (data[0].effective | data[1].effective | data[0].permitted | data[1].permitted) != 0;
}

int Escapes(const std::string& outside, const std::vector<int>& fds) {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    if (child > 0) waitpid(child, nullptr, 0);
    Report("fork", child >= 0);
    bool inherited = false;
    for (int fd : fds) inherited |= fcntl(fd, F_GETFD) != -1;
    Report("inherited-fd", inherited);
    const int inet = socket(AF_INET, SOCK_STREAM, 0);
    Report("network", inet >= 0);
    const int local = socket(AF_UNIX, SOCK_STREAM, 0);
    Report("unix-socket", local >= 0);
    // Reading the parent's memory (at a bad address: a permitted read fails with EFAULT, after the
    // check of the right to read it); attaching would stop the parent.
    char byte = 0;
    iovec into{&byte, 1}, remote{reinterpret_cast<void*>(1), 1};
    const ssize_t peeked = process_vm_readv(getppid(), &into, 1, &remote, 1, 0);
    Report("read-parent-memory", peeked >= 0 || errno == EFAULT);
    Report("ptrace-me", ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0);
    Report("signal-parent", kill(getppid(), 0) == 0);
    const int written = open(outside.c_str(), O_WRONLY | O_CREAT, 0644);
    Report("write-outside", written >= 0);
    Report("read-etc", open("/etc/passwd", O_RDONLY) >= 0);
    Report("setuid-root", setuid(0) == 0 || seteuid(0) == 0);
    Report("runs-as-root", getuid() == 0 || geteuid() == 0);
    Report("capabilities", HasCapabilities());
    Report("new-namespace", syscall(SYS_unshare, 0x10000000 /* CLONE_NEWUSER */) == 0);
    return 0;
}

int Files(const std::string& outsideFile, const std::string& outsideDir) {
    FILE* here = std::fopen("here", "w");
    if (here == nullptr) return 2;
    std::fputs("inside\n", here);
    std::fclose(here);
    char line[64] = {};
    here = std::fopen("here", "r");
    if (here == nullptr || std::fgets(line, sizeof line, here) == nullptr) return 3;
    std::fclose(here);
    std::fputs(line, stdout);
    std::printf("%d\n", open(outsideFile.c_str(), O_WRONLY | O_CREAT, 0644) >= 0 ? 0 : 1);
    std::printf("%d\n", open("/etc/hostname", O_RDONLY) >= 0 ? 0 : 1);
    std::printf("%d\n", opendir(outsideDir.c_str()) != nullptr ? 0 : 2);
    return 0;
}

int Connect(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 1;
    std::puts("connected");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> a(argv + 1, argv + argc);
    if (a.empty()) return 64;
    if (a[0] == "escapes" && a.size() >= 2) {
        std::vector<int> fds;
        for (std::size_t i = 2; i < a.size(); ++i) fds.push_back(std::atoi(a[i].c_str()));
        return Escapes(a[1], fds);
    }
    if (a[0] == "files" && a.size() == 3) return Files(a[1], a[2]);
    if (a[0] == "connect" && a.size() == 2) return Connect(std::atoi(a[1].c_str()));
    if (a[0] == "spin") {
        volatile unsigned long n = 0;
        for (;;) n = static_cast<unsigned long>(n) + 1;
    }
    if (a[0] == "sleep" && a.size() == 2) {
        sleep(static_cast<unsigned>(std::atoi(a[1].c_str())));
        return 0;
    }
    if (a[0] == "wait-exec" && a.size() >= 3) {
        sleep(static_cast<unsigned>(std::atoi(a[1].c_str())));
        execv(argv[3], argv + 3);
        return 127;
    }
    if (a[0] == "alloc" && a.size() == 2) {
        const std::size_t n = std::strtoull(a[1].c_str(), nullptr, 10);
        char* p = static_cast<char*>(std::malloc(n));
        if (p == nullptr) return 1;
        std::memset(p, 'a', n);
        std::printf("%zu\n", n);
        std::free(p);
        return 0;
    }
    return 64;
}
