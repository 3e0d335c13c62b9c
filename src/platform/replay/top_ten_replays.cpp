// SPDX-License-Identifier: MIT
// platform/replay/top_ten_replays.cpp: naming, saving and pruning the top-ten replays.
#include "platform/replay/top_ten_replays.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/base/regular_files.h"
#include "platform/base/report.h"
#include "platform/host/game_paths.h"
#include "platform/host/posix_files.h"
#include "platform/replay/recording.h"

namespace platform::replay {
namespace {

// Used both as the place whose score sets the pruning limit and as the number of ranks kept for
// one speed.
constexpr int kKeptPerSpeed = 10;

struct Kept {
    std::string path;
    int place = 0, score = 0;
    std::string date;
};

// speedSS-placePP-scoreNNNNN-DATE.replay; anything else in the folder is left alone.
bool ParseName(const std::string& name, int speed, Kept& kept) {
    int s = 0, p = 0, score = 0, used = 0;
    // The return value doesn't count %n, so used stays 0 when the dash after the score is missing;
    // that case needs its own test. For "speed03-place01-score01234-" used becomes 27, where the
    // date starts.
    if (std::sscanf(name.c_str(), "speed%2d-place%2d-score%5d-%n", &s, &p, &score, &used) != 3 ||
        used == 0)
        return false;
    if (s != speed || !name.ends_with(".replay")) return false;
    kept.place = p;
    kept.score = score;
    // The date still ends in ".replay"; it serves only as a sort key.
    kept.date = name.substr(static_cast<std::size_t>(used));
    return true;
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

// Saves first and prunes last, so every early return leaves the older replays in place. Failures
// are reported, not returned to the caller.
void KeepTopTenReplay(const std::string& directory, const TableEntry& entry,
                      const std::string& date, const std::function<int(int fd)>& write,
                      std::string_view finalTable) {
    if (const int error = MakeDirectories(directory); error != 0) {
        Report("cannot keep the replay: " + directory + ": " + FileErrorText(error));
        return;
    }
    // The folder itself must be one: a link could lead the pruning anywhere.
    struct stat st {};
    if (lstat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        Report("cannot keep the replay: " + directory +
               " is not a folder of its own (a symbolic link?)");
        return;
    }
    std::string path;
    int error = EEXIST;
    // Starting at EEXIST lets the first try run. Any other result ends the loop, and after 99
    // taken names EEXIST is reported below.
    for (int n = 1; error == EEXIST && n < 100; ++n) {  // two places in one second, or two copies
        path = directory + "/" +
               TopTenReplayName(entry, n == 1 ? date : date + "-" + std::to_string(n));
        error = PosixCreateExclusive(path, write);
    }
    if (error != 0) {
        Report("cannot keep the replay " + path + ": " + WriteErrorText(error));
        return;
    }

    // The ten of this speed as the score file has them now; equal scores keep the older first.
    const int tenth = EntryAt(finalTable, entry.speed, kKeptPerSpeed).score;
    std::vector<Kept> kept;
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator(directory, ec)) {
        Kept k;
        // Regular files only, never what a link points at.
        if (item.symlink_status(ec).type() == std::filesystem::file_type::regular &&
            ParseName(item.path().filename().string(), entry.speed, k)) {
            k.path = item.path().string();
            kept.push_back(k);
        }
    }
    // After sorting, the index is the rank, 0 being the best score.
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        return a.score != b.score ? a.score > b.score : a.date < b.date;
    });
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // The new file is spared but still takes up a rank. With a tenth score of 500, an older
        // 480 goes even at rank 2, while an older 500 stays if its rank is below 10.
        if (kept[i].path == path) continue;
        if (kept[i].score < tenth || i >= static_cast<std::size_t>(kKeptPerSpeed))
            unlink(kept[i].path.c_str());
    }
}

void KeepTopTenReplay(const std::string& directory, const TableEntry& entry,
                      const std::string& date, std::string_view replayText,
                      std::string_view finalTable) {
    // Turns text already in memory into a writer, so both overloads share the naming and pruning
    // above.
    KeepTopTenReplay(
        directory, entry, date, [&](int fd) { return WriteAll(fd, replayText); }, finalTable);
}

}  // namespace platform::replay
