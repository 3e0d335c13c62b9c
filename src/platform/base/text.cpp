// SPDX-License-Identifier: MIT
// platform/base/text.cpp: numbers, letter case and lines for the text readers.
#include "platform/base/text.h"

namespace platform {
namespace {

// Helpers for ASCII text that do not depend on the locale. Comparison and conversion go through
// Lower and Upper byte by byte. LineReader walks a view it does not own, so the text must outlive
// the reader and the lines it gives.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool ParseDecimal(std::string_view text, std::uint64_t limit, std::uint64_t& value) {
    if (text.empty()) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so value cannot wrap: with limit 255 and value 25, digit 5
        // gives (255 - 5) / 10 = 25 and passes, digit 6 gives 24 and fails. The second test covers
        // limits below 9, where limit - digit wraps around.
        if (value > (limit - digit) / 10 || digit > limit) return false;
        value = value * 10 + digit;
    }
    return true;
}

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

std::string ToUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = Upper(c);
    return out;
}

std::string ToLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = Lower(c);
    return out;
}

LineReader::LineReader(std::string_view text) : text_(text) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
}

bool LineReader::Next(std::string_view& line) {
    if (start_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', start_);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(start_, end - start_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // After a last line without a newline this is one past the size, hence the >= above. "a\n"
    // gives one line, not a second empty one.
    start_ = end + 1;
    ++number_;
    return true;
}

}  // namespace platform
