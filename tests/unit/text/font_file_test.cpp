// SPDX-License-Identifier: MIT
// unit/text/font_file_test.cpp: LoadFont and FreeFont on a headless machine, with real and failing files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/headless/headless_machine.h"
#include "text/text.h"
#include "unit/image/faulty_files.h"

namespace {

// Loads font files into a block taken from the machine's memory pool and checks what is read, what
// is reported and what is given back. The fixture gives each test a fresh headless machine and its
// own temporary directory; the tests write a file there, load it and compare FreeMemory before and
// after. A failed load still leaves the block taken, so the tests call FreeFont after failures as
// well as successes. Two tests put FaultyFiles in front of the machine, one to make file calls
// fail and one to count the blocks given back.
std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    // i * 7 alone repeats every 256 bytes, so i / 256 is added to make each 256-byte page differ:
    // byte 0 is 0 and byte 256 is 1. Data shifted by a whole page therefore fails the comparison.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    return bytes;
}

class FontFile : public ::testing::Test {
protected:
    FontFile() {
        platform::Options options;
        options.headless = true;
        machine = platform::CreateHeadlessMachine(options).value();
        const auto tag = std::to_string(std::random_device{}());
        dir_ = (std::filesystem::temp_directory_path() / ("fizz-font-" + tag)).string();
        std::filesystem::create_directories(dir_);
    }
    ~FontFile() override { std::filesystem::remove_all(dir_); }

    std::string Write(const std::vector<std::uint8_t>& bytes) {
        const std::string path = dir_ + "/fizzlark.003";
        // The temporary stream is destroyed at the end of this statement, so the file is flushed
        // and closed before the path is returned. Opening truncates, so the empty case is really
        // empty although 5000 bytes stood there before.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::unique_ptr<platform::Machine> machine;
    text::TextState t;

private:
    std::string dir_;
};

TEST_F(FontFile, LoadsTheFirst4096BytesAndNeedsAllOfThem) {
    struct Case {
        std::size_t size;
        bool loads;
    };
    for (const Case& c : {Case{4095, false}, Case{4096, true}, Case{5000, true}, Case{0, false}}) {
        const auto bytes = Pattern(c.size);
        const std::string path = Write(bytes);
        text::TextState state;
        const std::size_t freeBefore = machine->FreeMemory();
        EXPECT_EQ(text::LoadFont(*machine, state, path), c.loads) << c.size;
        ASSERT_NE(state.FontData, nullptr) << c.size;
        EXPECT_EQ(machine->FreeMemory(), freeBefore - text::kFontBytes) << c.size;
        // The contents are checked even when the load fails: 4095 bytes are compared for the short
        // file, and none for the empty one.
        const std::size_t compared = std::min(c.size, text::kFontBytes);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(compared),
                               state.FontData))
            << c.size;
        text::FreeFont(*machine, state);
        EXPECT_EQ(state.FontData, nullptr);
        EXPECT_EQ(machine->FreeMemory(), freeBefore) << c.size;
    }
}

TEST_F(FontFile, AMissingFileFailsButTheBlockIsTaken) {
    const std::size_t freeBefore = machine->FreeMemory();
    EXPECT_FALSE(text::LoadFont(*machine, t, Write({}) + ".missing"));
    EXPECT_NE(t.FontData, nullptr);
    EXPECT_EQ(machine->FreeMemory(), freeBefore - text::kFontBytes);
    text::FreeFont(*machine, t);
    EXPECT_EQ(machine->FreeMemory(), freeBefore);
}

TEST_F(FontFile, TheFirstErrorCountsAndNoHandleIsLeftOpen) {
    const std::string path = Write(Pattern(4096));
    struct Case {
        fixture::FileFault fault;
        int stillOpen;
    };
    for (const Case& c :
         {Case{{"OpenFile", 1, 2}, 0}, Case{{"ReadFile", 1, 5}, 0}, Case{{"CloseFile", 1, 5}, 0}}) {
        fixture::FaultyFiles faulty(*machine, c.fault);
        text::TextState state;
        EXPECT_FALSE(text::LoadFont(faulty, state, path)) << c.fault.call;
        EXPECT_NE(state.FontData, nullptr) << c.fault.call;
        // The count must be zero whichever call fails, so a read error must not skip the close.
        EXPECT_EQ(faulty.openFiles, c.stillOpen) << c.fault.call;
        text::FreeFont(faulty, state);
    }
}

// FreeFont gives the block back once: not without a font, not a second time.
TEST_F(FontFile, FreeFontGivesTheBlockBackOnce) {
    fixture::FaultyFiles watched(*machine, {});
    const std::size_t freeBefore = machine->FreeMemory();
    text::FreeFont(watched, t);
    EXPECT_EQ(watched.blocksGiven, 0) << "no font loaded";

    ASSERT_TRUE(text::LoadFont(watched, t, Write(Pattern(4096))));
    EXPECT_LT(machine->FreeMemory(), freeBefore);
    text::FreeFont(watched, t);
    EXPECT_EQ(t.FontData, nullptr);
    // FontData is already null here, so this call must leave the count at one.
    text::FreeFont(watched, t);
    EXPECT_EQ(watched.blocksGiven, 1);
    EXPECT_EQ(machine->FreeMemory(), freeBefore);
}

}  // namespace
