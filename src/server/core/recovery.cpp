// SPDX-License-Identifier: MIT
// server/core/recovery.cpp: what a server that died left behind on this machine, taken back at start.
#include "server/core/recovery.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <string_view>

#include "server/core/log.h"

namespace server {
namespace {

constexpr std::string_view kFolderPrefix = "fizzlark-verify-";

std::string HostName() {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    return host;
}

// The process id at the start of `text` up to `end`, or 0.
int LeadingPid(std::string_view text, char end) {
    const std::size_t stop = text.find(end);
    if (stop == std::string_view::npos) return 0;
    int pid = 0;
    const auto r = std::from_chars(text.data(), text.data() + stop, pid);
    return r.ec == std::errc() && r.ptr == text.data() + stop && pid > 0 ? pid : 0;
}

// Ours is gone too: a crashed server's pid may come back as this one's.
bool Ended(int pid) { return pid == getpid() || (kill(pid, 0) != 0 && errno == ESRCH); }

}  // namespace

std::string VerifyFolderPattern(int pid) {
    return std::string(kFolderPrefix) + std::to_string(pid) + "-XXXXXX";
}

Recovered RecoverAfterCrash(Store& store, const std::string& workRoot) {
    Recovered done;
    // A worker's name is HOST:PID:..., as Workers makes it.
    const std::string host = HostName() + ":";
    for (const std::string& worker : store.LeaseHolders()) {
        if (!worker.starts_with(host)) continue;
        const int pid = LeadingPid(std::string_view(worker).substr(host.size()), ':');
        if (pid == 0 || !Ended(pid)) continue;
        store.EndLeases(worker);
        Log("freed the leases of worker " + worker + ", whose process has ended");
        ++done.leases;
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(workRoot, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(kFolderPrefix) || !entry.is_directory(ec) || entry.is_symlink(ec))
            continue;
        const int pid = LeadingPid(std::string_view(name).substr(kFolderPrefix.size()), '-');
        if (pid == 0 || !Ended(pid)) continue;
        std::filesystem::remove_all(entry.path(), ec);
        if (!ec) ++done.folders;
    }
    if (done.folders > 0)
        Log("removed " + std::to_string(done.folders) + " verification folder(s) left in " +
            workRoot + " by a server that ended");
    return done;
}

}  // namespace server
