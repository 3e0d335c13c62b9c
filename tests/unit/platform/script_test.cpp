// SPDX-License-Identifier: MIT
// script_test.cpp: input script lines and the errors bad ones give.
#include <gtest/gtest.h>

#include "platform/pc/script.h"

namespace platform {
namespace {

// Gives ParseScript a text and a file name and checks what comes back: events with their time,
// action and bytes, or an error that starts with the file name and line. LineCase holds one good
// line and the single event it must become. The other tests pass whole texts, for the order and
// line numbers of events, and faulty ones, for the exact wording of the message.
struct LineCase {
    const char* line;
    std::uint64_t timeUs;
    std::vector<std::uint8_t> bytes;
};

TEST(Script, KeyEventsBecomeSetOneMakeAndBreakCodes) {
    // Action words and key names match in either case, as DOWN LSHIFT shows. Times are
    // milliseconds with an optional fraction, kept as microseconds: 2.25 becomes 2250. A # joined
    // to a number is a decimal scan code, so up #127 gives 127 + 128 = 0xFF, while a # followed by
    // a space starts a comment. The bytes action reads hex, and a single digit will do: F is 0x0F.
    const LineCase cases[] = {
        {"0 down Space", 0, {0x39}},
        {"120 up Space   # released", 120000, {0xB9}},
        {"1.5 down esc", 1500, {0x01}},
        {"2.25 DOWN LSHIFT", 2250, {0x2A}},
        {"3 down 1", 3000, {0x02}},
        {"3 down 0", 3000, {0x0B}},
        {"3 down Q", 3000, {0x10}},
        {"3 down p", 3000, {0x19}},
        {"3 down A", 3000, {0x1E}},
        {"3 down L", 3000, {0x26}},
        {"3 down Z", 3000, {0x2C}},
        {"3 down M", 3000, {0x32}},
        {"3 down Enter", 3000, {0x1C}},
        {"3 down F10", 3000, {0x44}},
        {"3 down F11", 3000, {0x57}},
        {"3 down F12", 3000, {0x58}},
        {"3 down Up", 3000, {0xE0, 0x48}},
        {"3 up Left", 3000, {0xE0, 0xCB}},
        {"3 down Right", 3000, {0xE0, 0x4D}},
        {"3 up Down", 3000, {0xE0, 0xD0}},
        {"3 down Kp8", 3000, {0x48}},
        {"3 up Kp4", 3000, {0xCB}},
        {"3 down RAlt", 3000, {0xE0, 0x38}},
        {"3 up RCtrl", 3000, {0xE0, 0x9D}},
        {"3 down KpEnter", 3000, {0xE0, 0x1C}},
        {"3 down #75", 3000, {75}},
        {"3 up #127", 3000, {0xFF}},
        {"3 bytes E0 48 e0 c8", 3000, {0xE0, 0x48, 0xE0, 0xC8}},
        {"3\tbytes\tF # tabs", 3000, {0x0F}},
    };
    for (const auto& c : cases) {
        const Result<Script> script = ParseScript(c.line, "s.txt");
        ASSERT_TRUE(script) << c.line << ": " << script.error().message;
        // Stops the test on any other count, since events[0] below needs an event to be there.
        ASSERT_EQ(script->events.size(), 1u) << c.line;
        const ScriptEvent& e = script->events[0];
        EXPECT_EQ(e.action, ScriptAction::Bytes) << c.line;
        EXPECT_EQ(e.timeUs, c.timeUs) << c.line;
        EXPECT_EQ(e.bytes, c.bytes) << c.line;
    }
}

TEST(Script, WholeFileKeepsOrderAndLinesAndSkipsCommentsAndBlanks) {
    // Starts with a UTF-8 byte order mark, mixes both kinds of line ending and has no line feed
    // after the last line; none of this may reach a word or shift a line number.
    const char* text =
        "\xEF\xBB\xBF# time(ms)  action  arguments\r\n"
        "\n"
        "   \t\n"
        "0      down  Space          # a key goes down\r\n"
        "1200   snap  start_screen-2\n"
        "1200   up    Space\n"
        "5000   close # the window\n"
        "5000   down #75";
    const Result<Script> parsed = ParseScript(text, "s.txt");
    ASSERT_TRUE(parsed) << parsed.error().message;
    const Script& script = *parsed;
    ASSERT_EQ(script.events.size(), 5u);
    EXPECT_EQ(script.events[0].line, 4);
    EXPECT_EQ(script.events[1].action, ScriptAction::Snap);
    EXPECT_EQ(script.events[1].name, "start_screen-2");
    EXPECT_EQ(script.events[1].timeUs, 1200000u);
    EXPECT_EQ(script.events[2].bytes, std::vector<std::uint8_t>{0xB9});
    EXPECT_EQ(script.events[3].action, ScriptAction::Close);
    EXPECT_EQ(script.events[4].line, 8);
    EXPECT_EQ(script.events[4].bytes, std::vector<std::uint8_t>{75});
}

TEST(Script, BadLinesNameFileLineAndWhat) {
    // Several rows sit right beside a good line: 1.5 is a time but 1. is not, #127 is a key but
    // #128 is not, and equal times pass where 5 after 10 does not.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"# comment\n100 down NoSuchKey\n", "s.txt:2: unknown key 'NoSuchKey'"},
        {"abc down A", "s.txt:1: bad time 'abc'"},
        {"-5 down A", "s.txt:1: bad time '-5'"},
        {"1. down A", "s.txt:1: bad time '1.'"},
        {"99999999999999999999 down A", "s.txt:1: bad time"},
        {"10 down A\n5 up A", "s.txt:2: time goes backwards"},
        {"10", "s.txt:1: missing action"},
        {"10 jump", "s.txt:1: unknown action 'jump'"},
        {"10 down", "s.txt:1: 'down' takes one key"},
        {"10 down # 75", "s.txt:1: 'down' takes one key"},
        {"10 up A B", "s.txt:1: 'up' takes one key"},
        {"10 down #128", "s.txt:1: unknown key '#128'"},
        {"10 down #", "s.txt:1: 'down' takes one key"},
        {"10 down [", "s.txt:1: unknown key '['"},
        {"10 bytes", "s.txt:1: 'bytes' needs at least one hex byte"},
        {"10 bytes E0 1G", "s.txt:1: bad hex byte '1G'"},
        {"10 bytes 100", "s.txt:1: bad hex byte '100'"},
        {"10 snap", "s.txt:1: 'snap' takes one name"},
        {"10 snap ../x", "s.txt:1: bad snap name '../x'"},
        {"10 snap a.png", "s.txt:1: bad snap name 'a.png'"},
        {"10 snap a b", "s.txt:1: 'snap' takes one name"},
        {"10 close now", "s.txt:1: 'close' takes no arguments"},
    };
    for (const auto& c : cases) {
        const Result<Script> script = ParseScript(c.text, "s.txt");
        ASSERT_FALSE(script) << c.text;
        const std::string& error = script.error().message;
        // A search that may match at position 0 alone is a test of the beginning. It lets a row
        // give a shortened message, as the one for the 20-digit time does.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error << "\nwant: " << c.error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    }
}

TEST(Script, NulInsideALineIsRefused) {
    const std::string text("10 down A\n20 down\0B\n", 20);
    const Result<Script> script = ParseScript(text, "s.txt");
    ASSERT_FALSE(script);
    EXPECT_EQ(script.error().message.rfind("s.txt:2:", 0), 0u) << script.error().message;
}

}  // namespace
}  // namespace platform
