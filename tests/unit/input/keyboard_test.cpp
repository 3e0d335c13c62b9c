// SPDX-License-Identifier: MIT
// What the handler makes of the controller's bytes, and installing and removing it.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "input/keyboard.h"
#include "platform/headless/headless_machine.h"

namespace input {
namespace {

struct ByteCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::vector<int> down;  // entries left at 1; every other entry is 0
};

TEST(KeyboardHandler, ByteCases) {
    const ByteCase cases[] = {
        {"make", {0x1E}, {30}},
        {"make then break", {0x1E, 0x9E}, {}},
        {"gray up arrow shares the keypad's entry", {0xE0, 0x48}, {72}},
        {"keypad and gray left", {0x4B, 0xE0, 0x4B}, {75}},
        {"right Alt is Alt", {0xE0, 0x38, 0x2D}, {45, 56}},
        {"E0 clears entry 96", {0x60, 0xE0}, {}},
        {"fake shifts drive the left Shift", {0xE0, 0x2A, 0xE0, 0x48}, {42, 72}},
        {"and let it go", {0xE0, 0x2A, 0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0xAA}, {}},
        {"Pause leaves nothing held", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
        {"typematic repeat", {0x39, 0x39, 0x39}, {57}},
        {"controller answers", {0x7A, 0x7E, 0x7F, 0xFA, 0xFE, 0xFF, 0x00}, {0}},
    };
    for (const ByteCase& c : cases) {
        KeyTable keys;
        for (std::uint8_t b : c.bytes) KeyboardHandler(keys, b);
        std::vector<int> down;
        for (int i = 0; i < 128; ++i)
            if (keys.KeyDown[static_cast<std::size_t>(i)] != 0) down.push_back(i);
        EXPECT_EQ(down, c.down) << c.name;
    }
}

// A headless machine that replays the script text.
std::unique_ptr<platform::Machine> MachineWithScript(const std::string& name, const char* script) {
    platform::Options o;
    o.headless = true;
    o.script = ::testing::TempDir() + "/" + name + ".script";
    FILE* f = std::fopen(o.script.c_str(), "w");
    if (f == nullptr) return nullptr;
    std::fputs(script, f);
    std::fclose(f);
    return platform::CreateHeadlessMachine(o).value();
}

// Installing clears the table; once removed, the handler gets no byte, not even one typed while
// it was out and then a new install.
TEST(Keyboard, InstallClearsAndRemoveUnhooks) {
    auto m = MachineWithScript("unhook", "0 down A\n0.003 down B\n");
    ASSERT_NE(m, nullptr);
    KeyTable keys;
    keys.KeyDown.fill(1);
    InstallKeyboard(*m, keys);
    for (std::uint8_t v : keys.KeyDown) ASSERT_EQ(v, 0);
    EXPECT_TRUE(KeyDown(*m, keys, 30)) << "t = 0: A comes in through the handler";
    RemoveKeyboard(*m);
    while (m->NowUs() < 6) EXPECT_FALSE(KeyDown(*m, keys, 48)) << m->NowUs() << " us";
    InstallKeyboard(*m, keys);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(KeyDown(*m, keys, 48)) << "B was typed while removed";
}

// A script key reaches the table only while the handler is installed.
TEST(Keyboard, ScriptKeysReachTheTableOnEveryRead) {
    auto m = MachineWithScript("keys", "0 down A\n0.002 up A\n0.004 down B\n");
    ASSERT_NE(m, nullptr);
    KeyTable keys;
    InstallKeyboard(*m, keys);
    EXPECT_TRUE(KeyDown(*m, keys, 30));   // t = 0
    EXPECT_TRUE(KeyDown(*m, keys, 30));   // 1 us
    EXPECT_FALSE(KeyDown(*m, keys, 30));  // 2 us: released
    EXPECT_FALSE(KeyDown(*m, keys, 48));  // 3 us
    RemoveKeyboard(*m);
    EXPECT_FALSE(KeyDown(*m, keys, 48));  // 4 us: pressed, but nobody listens
}

}  // namespace
}  // namespace input
