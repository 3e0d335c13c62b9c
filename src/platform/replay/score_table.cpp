// SPDX-License-Identifier: MIT
// platform/replay/score_table.cpp: entries of the score file by speed and place.
#include "platform/replay/score_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/host/posix_files.h"

namespace platform::replay {

using facts::kEntryBytes;
using facts::kPlaceBytes;

// The table runs place by place, and within a place speed by speed. Both numbers must be at least
// 1, since a 0 would wrap the unsigned offset. A table too short for the entry gives an empty name
// and score 0.
TableEntry EntryAt(std::string_view table, int speed, int place) {
    TableEntry e;
    e.speed = speed;
    e.place = place;
    const std::size_t at = static_cast<std::size_t>(place - 1) * kPlaceBytes +
                           static_cast<std::size_t>(speed - 1) * kEntryBytes;
    if (table.size() < at + kEntryBytes) return e;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(table[at + i]); };
    // The first byte is the name's length, capped so that a damaged one cannot pull the score
    // bytes into the name.
    e.name = std::string(table.substr(at + 1, std::min<std::size_t>(byte(0), facts::kNameBytes)));
    // Low byte first.
    e.score = byte(1 + facts::kNameBytes) | byte(2 + facts::kNameBytes) << 8;
    return e;
}

std::optional<TableEntry> NewEntry(std::string_view before, std::string_view after) {
    if (before.size() != kScoreFileBytes || after.size() != kScoreFileBytes) return std::nullopt;
    // The sizes were checked equal above, as this form of mismatch needs. A save that pushes lower
    // places down changes only later bytes, so the first difference lies in the new entry.
    const auto diff = std::mismatch(before.begin(), before.end(), after.begin());
    if (diff.first == before.end()) return std::nullopt;
    const auto index = static_cast<std::size_t>(diff.first - before.begin()) / kEntryBytes;
    // With ten speeds, index 23 is speed 4, place 3.
    return EntryAt(after, static_cast<int>(index % facts::kSpeeds) + 1,
                   static_cast<int>(index / facts::kSpeeds) + 1);
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t limit) {
    int fd = -1;
    if (OpenRegular(path, O_RDONLY, fd) != 0)
        return std::nullopt;  // a FIFO or a device must not block us
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // The error test comes first, so a negative n is never cast. A file of exactly limit bytes
        // passes; a longer one gives nothing, not a cut-off copy.
        if (n < 0 || bytes.size() + static_cast<std::size_t>(n) > limit) {
            close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return bytes;
}

}  // namespace platform::replay
