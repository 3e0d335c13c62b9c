// SPDX-License-Identifier: MIT
// unit/platform/text_test.cpp: the shared number, letter-case and line helpers of the text readers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/text.h"

namespace platform {
namespace {

TEST(Text, ParseDecimalTakesDigitsUpToTheLimit) {
    struct Case {
        const char* text;
        std::uint64_t limit;
        bool ok;
        std::uint64_t value;
    };
    // The limit itself is accepted: 127 passes under 127 and 128 does not. Leading zeros cost
    // nothing, so "0007" is 7 under a limit of 9. The last two rows straddle 2^64, where a sum
    // that wrapped to 0 would slip under the limit, so overflow has to be caught while digits are
    // added.
    const Case cases[] = {
        {"0", 0, true, 0},
        {"7", 5, false, 0},
        {"127", 127, true, 127},
        {"128", 127, false, 0},
        {"0007", 9, true, 7},
        {"", 9, false, 0},
        {"+1", 9, false, 0},
        {"-1", 9, false, 0},
        {"1 ", 9, false, 0},
        {"18446744073709551615", UINT64_MAX, true, UINT64_MAX},
        {"18446744073709551616", UINT64_MAX, false, 0},
    };
    for (const Case& c : cases) {
        std::uint64_t value = 0;
        EXPECT_EQ(ParseDecimal(c.text, c.limit, value), c.ok) << '"' << c.text << '"';
        // The out value is compared on success alone; a refusal leaves its content unspecified.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(Text, LetterCaseIsAsciiOnly) {
    EXPECT_TRUE(EqualNoCase("KpEnter", "kpENTER"));
    EXPECT_FALSE(EqualNoCase("Up", "Upp"));
    // These two bytes differ by 0x20, just as 'A' and 'a' do, so folding by that bit without a
    // range check would call them equal.
    EXPECT_FALSE(EqualNoCase("\xC4", "\xE4")) << "code page bytes are not letters here";
    EXPECT_EQ(ToUpper("binary Track\xE4"), "BINARY TRACK\xE4");
    EXPECT_EQ(ToLower("DISC.BIN"), "disc.bin");
}

TEST(Text, LinesEndAtNewlineOrCrLfAndTheLastNeedsNone) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb\n\nc", {"a", "b", "", "c"}},
        {"\xEF\xBB\xBF"
         "first\n",
         {"first"}},
        {"x\r\r\n", {"x\r"}},
    };
    for (const Case& c : cases) {
        LineReader reader(c.text);
        std::vector<std::string> got;
        std::string_view line;
        while (reader.Next(line)) {
            got.emplace_back(line);
            // Number() belongs to the line just returned and starts at 1.
            EXPECT_EQ(reader.Number(), static_cast<int>(got.size()));
        }
        EXPECT_EQ(got, c.lines) << c.text;
    }
}

}  // namespace
}  // namespace platform
