// SPDX-License-Identifier: MIT
// platform/board/board_token.cpp: reading and replacing the token file like the score file, readable by its owner only.
#include "platform/board/board_token.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/board/secret_bytes.h"
#include "platform/host/posix_files.h"
#include "platform/replay/score_table.h"

namespace platform::board {
namespace {

// Keeps player tokens as lines of a small text file and looks them up by board and name. EachLine
// and Split take the text apart; FindToken and WithToken build on them and touch no file, while
// ReadToken and KeepToken add the file access. KeepToken makes its edit inside the PosixReplace
// callback, so it works on the contents handed over there and not on an earlier read.
constexpr std::size_t kMaxTokenFileBytes = 1u << 16;

// The fields point into the text that was split and live no longer than it does, which is why
// FindToken copies the token out.
struct Line {
    std::string_view board, token, name;
};

// Cuts at the first two spaces only, so a name may hold spaces itself: "b t Al Bo" gives the name
// "Al Bo". An empty name passes; an empty board or token does not.
bool Split(std::string_view line, Line& out) {
    const std::size_t a = line.find(' ');
    if (a == std::string_view::npos) return false;
    const std::size_t b = line.find(' ', a + 1);
    if (b == std::string_view::npos) return false;
    out = {line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)};
    return !out.board.empty() && !out.token.empty();
}

template <typename F>
void EachLine(std::string_view text, F&& f) {
    // A last line without a newline is still handed over, and a final newline adds no empty line
    // after it.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        f(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

// The name as a board tells players apart: no-break spaces (U+00A0) are spaces, spaces at the
// ends go and runs of them within count once, and case is ignored (A to Z; the board also folds
// the code page's accented and Greek capitals, which this misses: such a name then simply gets a
// secret of its own).
std::string Look(std::string_view name) {
    std::string out;
    bool space = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '\xC2' && i + 1 < name.size() && name[i + 1] == '\xA0') {
            ++i;
            c = ' ';
        }
        if (c == ' ') {
            space = true;
            continue;
        }
        if (space && !out.empty()) out += ' ';
        space = false;
        out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

bool Clean(const std::string& s) {
    for (char c : s)
        if (c == '\n' || c == '\r' || c == '\0') return false;
    return true;
}

}  // namespace

std::string FindToken(std::string_view fileText, const std::string& board,
                      const std::string& name) {
    // The name as typed first; else one that looks the same on the board, whose secret holds it.
    std::string found, alike;
    const std::string look = Look(name);
    EachLine(fileText, [&](std::string_view line) {
        Line l;
        if (!Split(line, l) || l.board != board) return;
        if (l.name == name) found = std::string(l.token);
        else if (Look(l.name) == look) alike = std::string(l.token);
    });
    return found.empty() ? alike : found;
}

std::string WithToken(std::string_view fileText, const std::string& board, const std::string& name,
                      const std::string& token) {
    std::string out;
    EachLine(fileText, [&](std::string_view line) {
        Line l;
        // Lines that Split cannot read are kept as they are; only empty ones and the entry being
        // replaced go.
        if (line.empty() || (Split(line, l) && l.board == board && l.name == name)) return;
        out.append(line);
        out += '\n';
    });
    out += board + " " + token + " " + name + "\n";
    return out;
}

std::string NewToken() {
    unsigned char raw[32];
    if (!SecretBytes(raw, sizeof raw)) return "";
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : raw) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

std::string ReadToken(const std::string& path, const std::string& board, const std::string& name) {
    const std::optional<std::string> text = replay::ReadWholeFile(path, kMaxTokenFileBytes);
    return text ? FindToken(*text, board, name) : std::string();
}

int KeepToken(const std::string& path, const std::string& board, const std::string& name,
              const std::string& token) {
    // A space in the board or token would shift the fields when read back, and a line break would
    // start a false entry. A name may hold spaces, since it comes last.
    if (board.find(' ') != std::string::npos || token.find(' ') != std::string::npos ||
        !Clean(board) || !Clean(token) || !Clean(name))
        return EINVAL;
    // Made empty and private first, so the replacement keeps mode 0600 from its first byte on.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
    else if (errno != EEXIST) return errno;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
        chmod(path.c_str(), 0600);
    return PosixReplace(
        path, ReplaceMode::Update,
        [&](std::vector<std::uint8_t>& contents) {
            const std::string now = WithToken(
                std::string_view(reinterpret_cast<const char*>(contents.data()), contents.size()),
                board, name, token);
            contents.assign(now.begin(), now.end());
            return 0;
        },
        [] { return false; });
}

}  // namespace platform::board
