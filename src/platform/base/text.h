// SPDX-License-Identifier: MIT
// platform/base/text.h: what the readers of options, scripts and cue sheets share: whole
// numbers, letter case and lines.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Decimal digits only (no sign, no blanks), at most limit; false for anything else.
bool ParseDecimal(std::string_view text, std::uint64_t limit, std::uint64_t& value);
bool AllDigits(std::string_view text);  // and not empty

// ASCII letters only; other bytes compare and convert as they are.
bool EqualNoCase(std::string_view a, std::string_view b);
std::string ToUpper(std::string_view text);
std::string ToLower(std::string_view text);

// A text file line by line: a UTF-8 byte-order mark at the start is skipped, a line ends at
// "\n" or "\r\n", and a last line without one counts too.
class LineReader {
public:
    explicit LineReader(std::string_view text);
    bool Next(std::string_view& line);      // false when there are no more
    int Number() const { return number_; }  // of the line Next gave last, from 1

private:
    std::string_view text_;
    std::size_t start_ = 0;
    int number_ = 0;
};

}  // namespace platform
