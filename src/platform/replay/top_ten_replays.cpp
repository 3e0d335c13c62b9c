// SPDX-License-Identifier: MIT
// platform/replay/top_ten_replays.cpp: naming, saving and pruning the top-ten replays.
#include "platform/replay/top_ten_replays.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "platform/base/regular_files.h"
#include "platform/base/report.h"
#include "platform/host/game_paths.h"
#include "platform/host/posix_files.h"
#include "platform/replay/recording.h"
#include "platform/replay/replay_format.h"

namespace platform::replay {
namespace {

// Used both as the place whose score sets the pruning limit and as the number of ranks kept for
// one speed.
constexpr int kKeptPerSpeed = 10;

struct KeptEntry {
    int score = 0;
    std::string quotedName;
};

struct Kept {
    std::string path;
    int score = 0;
    std::string stamp;               // the name's date and time
    int copy = 1;                    // the N of a second save in the same second: "-N"
    std::optional<KeptEntry> entry;  // the one its run saved, as the file says
};

// speedSS-placePP-scoreNNNNN-YYYYMMDD-HHMMSS[-N].replay; anything else in the folder is left alone.
bool ParseName(const std::string& name, int speed, Kept& kept) {
    int s = 0, p = 0, score = 0, used = 0;
    if (std::sscanf(name.c_str(), "speed%2d-place%2d-score%5d-%n", &s, &p, &score, &used) != 3 ||
        used == 0)
        return false;
    if (s != speed || !name.ends_with(".replay")) return false;
    kept.score = score;
    const std::string rest =
        name.substr(static_cast<std::size_t>(used), name.size() - used - std::strlen(".replay"));
    const std::size_t dash = rest.find('-', rest.find('-') + 1);
    kept.stamp = rest.substr(0, dash);
    if (dash != std::string::npos) kept.copy = std::atoi(rest.c_str() + dash + 1);
    return true;
}

// The entry a kept replay ends with, the one its game earned: its line just before the outcome,
// "READ @TIME entry SPEED PLACE SCORE NAME", the name quoted as the game writes it. Only that
// line is read: a long session's replay is a great many events.
std::optional<KeptEntry> EntryOf(const std::string& path) {
    const std::optional<std::string> text = ReadWholeFile(path, kMaxRecordBytes);
    if (!text) return std::nullopt;
    const std::size_t outcome = text->rfind("\noutcome\nkept-game ");
    if (outcome == std::string::npos || outcome == 0) return std::nullopt;
    const std::size_t start = text->rfind('\n', outcome - 1);
    const std::string line = text->substr(start == std::string::npos ? 0 : start + 1,
                                          outcome - (start == std::string::npos ? 0 : start + 1));
    unsigned long long read = 0, time = 0;
    int speed = 0, place = 0, score = 0, used = 0;
    if (std::sscanf(line.c_str(), "%llu @%llu entry %d %d %d %n", &read, &time, &speed, &place,
                    &score, &used) != 5 ||
        used == 0)
        return std::nullopt;
    return KeptEntry{score, line.substr(static_cast<std::size_t>(used))};
}

void SyncFolder(const std::string& path) {
    const int dir = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    fsync(dir);
    close(dir);
}

}  // namespace

// The fixed parts take 34 characters while the numbers fit their widths, so a date of up to 61
// fits before the suffix is cut. ParseName must change along with this format, or saved files
// escape pruning.
std::string TopTenReplayName(const TableEntry& entry, const std::string& date) {
    char name[96];
    std::snprintf(name, sizeof name, "speed%02d-place%02d-score%05d-%s.replay", entry.speed,
                  entry.place, entry.score, date.c_str());
    return name;
}

void KeepTopTenReplay(const std::string& directory, const TableEntry& entry,
                      const std::string& date, const std::function<int(int fd)>& write,
                      const std::function<std::optional<std::string>()>& tableNow) {
    struct stat st {};
    const bool made = lstat(directory.c_str(), &st) != 0;
    if (const int error = MakeDirectories(directory); error != 0) {
        Report("cannot keep the replay: " + directory + ": " + FileErrorText(error));
        return;
    }
    if (made) SyncFolder(PathDirectory(directory));  // the new folder survives a crash too
    // The folder itself must be one: a link could lead the pruning anywhere.
    if (lstat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        Report("cannot keep the replay: " + directory +
               " is not a folder of its own (a symbolic link?)");
        return;
    }
    std::string path;
    int error = EEXIST;
    for (int n = 1; error == EEXIST && n < 100; ++n) {  // two places in one second, or two copies
        path = directory + "/" +
               TopTenReplayName(entry, n == 1 ? date : date + "-" + std::to_string(n));
        error = PosixCreateExclusive(path, write);
    }
    if (error != 0) {
        Report("cannot keep the replay " + path + ": " + WriteErrorText(error));
        return;
    }

    // The ten of this speed as the score file has them now: each kept replay stays while its
    // entry is among them. Equal entries (a name with the same score twice) stand oldest first,
    // so the newest of them is the one that left.
    std::vector<Kept> kept;
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator(directory, ec)) {
        Kept k;
        // Regular files only, never what a link points at.
        if (item.symlink_status(ec).type() == std::filesystem::file_type::regular &&
            ParseName(item.path().filename().string(), entry.speed, k) && item.path() != path) {
            k.path = item.path().string();
            k.entry = EntryOf(k.path);
            kept.push_back(k);
        }
    }
    const std::optional<std::string> table = tableNow();
    if (!table || table->size() < kScoreFileBytes) return;
    std::vector<std::pair<std::string, int>> ten;
    for (int place = 1; place <= kKeptPerSpeed; ++place) {
        const TableEntry e = EntryAt(*table, entry.speed, place);
        if (e.score > 0) ten.emplace_back(Quote(e.name), e.score);
    }
    const int tenth = EntryAt(*table, entry.speed, kKeptPerSpeed).score;
    const auto take = [&](const KeptEntry& e) {
        const auto at = std::find(ten.begin(), ten.end(), std::make_pair(e.quotedName, e.score));
        if (at == ten.end()) return false;
        ten.erase(at);
        return true;
    };
    take(
        {entry.score,
         Quote(
             entry
                 .name)});  // the one just saved, unless another copy's saves pushed it out already
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        return a.stamp != b.stamp ? a.stamp < b.stamp : a.copy < b.copy;
    });
    for (const Kept& k : kept) {
        // One whose entry cannot be read is kept while its score can still be in the ten.
        const bool stays = k.entry ? take(*k.entry) : k.score >= tenth;
        if (!stays) unlink(k.path.c_str());
    }
}

void KeepTopTenReplay(const std::string& directory, const TableEntry& entry,
                      const std::string& date, std::string_view replayText,
                      std::string_view finalTable) {
    KeepTopTenReplay(
        directory, entry, date, [&](int fd) { return WriteAll(fd, replayText); },
        [&] { return std::optional<std::string>(finalTable); });
}

}  // namespace platform::replay
