// SPDX-License-Identifier: MIT
// unit/image/pcx_test.cpp: the start-up picture loader on small files built in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <random>

#include "image/pcx.h"
#include "platform/headless/headless_machine.h"
#include "unit/image/faulty_files.h"
#include "unit/image/pcx_fixture.h"

namespace {

// Loads small PCX files, written to a temporary directory, through a file layer that can fail one
// chosen call. LoadWith gathers the outcome of a load in one Load record: the result, the target
// bytes, and whether the DAC, the open files or the free memory differ afterwards. The target is
// prefilled with kOld, so counting the bytes that still hold it shows where writing stopped. A
// refused file also returns 0, so the tests tell a refusal from a load by the target and the DAC.
constexpr std::size_t kScreen = 64000;
constexpr std::size_t kGuard = 4096;  // bytes after the screen that must stay untouched
constexpr std::uint8_t kOld = 0xEE;   // what the target holds before a load

std::unique_ptr<platform::Machine> Machine(std::size_t freeMemory = 600000) {
    platform::Options options;
    options.headless = true;
    options.freeMemory = freeMemory;
    return platform::CreateHeadlessMachine(options).value();
}

platform::Dac ReadDac(platform::Machine& machine) {
    platform::Dac dac{};
    // The index is an int because an 8-bit counter would wrap from 255 to 0 and never end the
    // loop.
    for (int i = 0; i < 256; ++i) dac[i] = machine.GetDac(static_cast<std::uint8_t>(i));
    return dac;
}

// A palette that differs from any mode's default in every entry.
std::array<std::uint8_t, 768> TestPalette() {
    std::array<std::uint8_t, 768> p{};
    // Values fall from 255 to 5 and start again at i = 251. That is no multiple of 3, so the
    // restart comes inside a colour triple and the triples do not simply repeat.
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>(255 - i % 251);
    return p;
}

struct Load {
    // Starts at -1 rather than 0, so a record that was never filled does not read as success.
    int result = -1;
    std::vector<std::uint8_t> target;  // the screen and its guard
    bool dacChanged = false;
    bool leaks = false;  // an open file or a pool block left behind
};

// The wrapper lives for one load, so its fault and its count of open files start afresh each time.
// The DAC and the pool belong to base and carry over: loading the same palette twice on one
// machine gives dacChanged = false the second time.
Load LoadWith(platform::Machine& base, const std::string& path,
              const fixture::FileFault& fault = {}) {
    fixture::FaultyFiles machine(base, fault);
    Load load;
    load.target.assign(kScreen + kGuard, kOld);
    // Both readings must come before the load, since they are what the state afterwards is
    // compared with. The target is an ordinary vector and takes nothing from the machine's pool.
    const platform::Dac before = ReadDac(machine);
    const std::size_t freeBefore = machine.FreeMemory();
    load.result = image::LoadPicture(machine, path, load.target.data());
    load.dacChanged = ReadDac(machine) != before;
    load.leaks = machine.openFiles != 0 || machine.FreeMemory() != freeBefore;
    return load;
}

// Counts by value, so a decoded pixel of 0xEE in the counted range would pass for an unwritten
// byte. Tests whose pixels take on every value therefore count only from kScreen on.
std::size_t Untouched(const std::vector<std::uint8_t>& target, std::size_t from) {
    std::size_t n = 0;
    for (std::size_t i = from; i < target.size(); ++i) n += target[i] == kOld;
    return n;
}

// The defaults give a picture of one row of 320 bytes, because the row count is ymax - ymin + 1.
fixture::PcxFile Picture(std::vector<std::uint8_t> data, std::uint16_t ymin = 0,
                         std::uint16_t ymax = 0, std::uint16_t bpl = 320) {
    fixture::PcxFile pcx;
    pcx.ymin = ymin;
    pcx.ymax = ymax;
    pcx.bytesPerLine = bpl;
    pcx.data = std::move(data);
    pcx.palette = TestPalette();
    return pcx;
}

// The generator's sequence is fixed by the C++ standard, so a seed gives the same pixels on every
// platform.
std::vector<std::uint8_t> Noise(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> pixels(n);
    for (auto& p : pixels) p = static_cast<std::uint8_t>(random() & 0xFF);
    return pixels;
}

class PcxLoad : public ::testing::Test {
protected:
    fixture::TempDir dir;
    std::unique_ptr<platform::Machine> machine = Machine();

    Load LoadFile(const fixture::PcxFile& pcx, const fixture::FileFault& fault = {}) {
        return LoadWith(*machine, dir.Write("fizzlark.002", fixture::PcxBytes(pcx)), fault);
    }
};

TEST_F(PcxLoad, FullScreenFillsExactlyTheScreen) {
    std::vector<std::uint8_t> pixels(kScreen);
    // Each row is the one above moved on by one value (row 0 starts 0, 1, 2; row 1 starts 1, 2,
    // 3), so a row decoded to the wrong place does not match.
    for (std::size_t i = 0; i < kScreen; ++i)
        pixels[i] = static_cast<std::uint8_t>(i % 320 + i / 320);
    const Load load = LoadFile(Picture(fixture::EncodeRows(pixels, 320), 0, 199));
    EXPECT_EQ(load.result, 0);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), load.target.begin()));
    EXPECT_EQ(Untouched(load.target, kScreen), kGuard);
    EXPECT_TRUE(load.dacChanged);
    EXPECT_FALSE(load.leaks);
}

// Rows 10 to 19 are ten rows, 3,200 bytes. They land at the start of the target, not at row 10,
// and everything behind them stays old.
TEST_F(PcxLoad, RowCountComesFromYminAndYmaxAndStartsAtTheTop) {
    const std::vector<std::uint8_t> pixels(10 * 320, 5);
    const Load load = LoadFile(Picture(fixture::EncodeRows(pixels, 320), 10, 19));
    EXPECT_EQ(load.result, 0);
    EXPECT_TRUE(std::all_of(load.target.begin(), load.target.begin() + 3200,
                            [](std::uint8_t v) { return v == 5; }));
    EXPECT_EQ(Untouched(load.target, 3200), kScreen + kGuard - 3200);
}

TEST_F(PcxLoad, PaletteIsShiftedToSixBitsAndLoadedBeforeTheData) {
    fixture::PcxFile pcx = Picture({1, 2, 3});
    // Entry n sits at bytes 3n to 3n + 2, so 765 starts entry 255. Dropping two bits gives 255 ->
    // 63, 4 -> 1, 3 -> 0, 128 -> 32, 191 -> 47 and 7 -> 1.
    const std::pair<std::size_t, std::uint8_t> bytes[] = {{0, 255},   {1, 4},     {2, 3},
                                                          {765, 128}, {766, 191}, {767, 7}};
    for (const auto& [at, value] : bytes) pcx.palette[at] = value;
    // Wrapped here rather than through LoadWith, whose wrapper is gone by the time it returns, and
    // with it the note of whether the DAC was loaded at the last read.
    fixture::FaultyFiles watched(*machine, {});
    std::vector<std::uint8_t> target(kScreen, 0);
    EXPECT_EQ(
        image::LoadPicture(watched, dir.Write("p.pcx", fixture::PcxBytes(pcx)), target.data()), 0);
    EXPECT_EQ(machine->GetDac(0), (platform::Rgb{63, 1, 0}));
    EXPECT_EQ(machine->GetDac(255), (platform::Rgb{32, 47, 1}));
    EXPECT_EQ(machine->GetDac(1), (platform::Rgb{63, 62, 62}));  // 252, 251, 250
    EXPECT_TRUE(watched.dacLoadedAtLastRead);
}

struct RunCase {
    const char* name;
    std::vector<std::uint8_t> data;
    std::uint16_t rows, bpl;
    std::vector<std::uint8_t> expect;  // the target's first bytes; the rest keeps kOld
};

// A byte of 0xC0 or more is a run: its low six bits are the count and the next byte is the value,
// even if that is itself 0xC0 or more. In the case of the long run, C6 01 writes six ones into a
// row of four; the second row starts behind them, takes 2, 3, 4, 5 and leaves the 9 unread.
TEST_F(PcxLoad, RunLengthDecoding) {
    const RunCase cases[] = {
        {"C1 07 is one pixel", {0xC1, 0x07, 0x08}, 1, 320, {7, 8}},
        {"C5 00 is five zeros", {0xC5, 0x00, 0x08}, 1, 320, {0, 0, 0, 0, 0, 8}},
        {"C0 2A writes nothing", {0xC0, 0x2A, 0x09}, 1, 320, {9}},
        {"C1 FF is one 255", {0xC1, 0xFF, 0xBF}, 1, 320, {255, 191}},
        {"rows follow each other", {1, 2, 3, 4, 5, 6}, 2, 3, {1, 2, 3, 4, 5, 6}},
        {"a run past the row end shifts later rows",
         {0xC6, 1, 2, 3, 4, 5, 9},
         2,
         4,
         {1, 1, 1, 1, 1, 1, 2, 3, 4, 5}},
        {"bytes after the last row are ignored", {1, 2, 3, 4}, 1, 2, {1, 2}},
        {"a run byte at the end has no value", {1, 0xC5}, 1, 320, {1}},
        {"data ending inside a row", {0xC3, 7}, 3, 320, {7, 7, 7}},
    };
    for (const RunCase& c : cases) {
        const Load load =
            LoadFile(Picture(c.data, 0, static_cast<std::uint16_t>(c.rows - 1), c.bpl));
        EXPECT_EQ(load.result, 0) << c.name;
        EXPECT_TRUE(std::equal(c.expect.begin(), c.expect.end(), load.target.begin())) << c.name;
        // Works because no expected byte equals kOld: the count then proves that exactly the
        // expected bytes were written and no more.
        EXPECT_EQ(Untouched(load.target, c.expect.size()), load.target.size() - c.expect.size())
            << c.name;
    }
}

TEST_F(PcxLoad, DataPartOver64KibIsReadWhole) {
    const std::vector<std::uint8_t> pixels = Noise(kScreen, 7);
    const fixture::PcxFile pcx = Picture(fixture::EncodeRows(pixels, 320), 0, 199);
    // Pixels of 0xC0 and up, about a quarter of the noise, need a run byte in front, so 64,000
    // pixels become roughly 80,000 bytes. The assertion stops the test if the data no longer
    // passes 64 KiB.
    ASSERT_GT(pcx.data.size(), 65536u);
    const Load load = LoadFile(pcx);
    EXPECT_EQ(load.result, 0);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), load.target.begin()));
    EXPECT_EQ(Untouched(load.target, kScreen), kGuard);
    EXPECT_FALSE(load.leaks);
}

TEST_F(PcxLoad, NothingIsWrittenPastTheScreen) {
    // Each pair FF FF is a run of 63 pixels. The first case holds 1,021 pairs, 64,323 pixels,
    // enough for 201 rows of 320 (64,320). In the third, 1,101 rows of width 1 each take a whole
    // run, 69,363 pixels in all. The last has a row count of 65,536, which would wrap to 0 in 16
    // bits.
    const struct {
        const char* name;
        std::vector<std::uint8_t> data;
        std::uint16_t ymax, bpl;
    } cases[] = {
        {"201 rows", std::vector<std::uint8_t>(2 * 64320 / 63 + 2, 0xFF), 200, 320},
        {"long rows", std::vector<std::uint8_t>(4000, 0xFF), 0, 65535},
        {"every row ends in a long run", std::vector<std::uint8_t>(20000, 0xFF), 1100, 1},
        {"65536 rows of nothing", {}, 65535, 0},
    };
    for (const auto& c : cases) {
        const Load load = LoadFile(Picture(c.data, 0, c.ymax, c.bpl));
        EXPECT_EQ(load.result, 0) << c.name;
        EXPECT_EQ(Untouched(load.target, kScreen), kGuard) << c.name;
        EXPECT_FALSE(load.leaks) << c.name;
    }
}

// 19 - 20 + 1 is zero rows. The file is still accepted, so its palette is loaded although no pixel
// is written.
TEST_F(PcxLoad, YmaxBelowYminDecodesNothing) {
    const Load load = LoadFile(Picture({1, 2, 3}, 20, 19));
    EXPECT_EQ(load.result, 0);
    EXPECT_EQ(Untouched(load.target, 0), load.target.size());
    EXPECT_TRUE(load.dacChanged);
}

// Files the loader does not accept leave the target and the DAC as they were.
TEST_F(PcxLoad, RejectedFilesChangeNothing) {
    const std::vector<std::uint8_t> pixels(kScreen, 3);
    const fixture::PcxFile good = Picture(fixture::EncodeRows(pixels, 320), 0, 199);
    // Works on a copy, so each case differs from the good file in one respect only.
    const auto with = [&good](auto change) {
        fixture::PcxFile pcx = good;
        change(pcx);
        return fixture::PcxBytes(pcx);
    };
    std::vector<std::uint8_t> shortFile = fixture::PcxBytes(good);
    shortFile.resize(896);
    // The marker is looked for 769 bytes before the end, in front of the 768 palette bytes. At a
    // length of 896 that is byte 127, still inside the 128-byte header. Putting a valid 12 there
    // leaves the length as the reason for the refusal.
    shortFile[896 - 769] = 12;
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::size_t freeMemory;
    } cases[] = {
        {"version 3", with([](fixture::PcxFile& p) { p.version = 3; }), 600000},
        {"encoding 0", with([](fixture::PcxFile& p) { p.encoding = 0; }), 600000},
        {"marker 11", with([](fixture::PcxFile& p) { p.marker = 11; }), 600000},
        {"header of 127 bytes",
         std::vector<std::uint8_t>(shortFile.begin(), shortFile.begin() + 127), 600000},
        {"file of 896 bytes", shortFile, 600000},
        {"file of 500 bytes", std::vector<std::uint8_t>(shortFile.begin(), shortFile.begin() + 500),
         600000},
        {"64,999 bytes free", fixture::PcxBytes(good), 64999},
        {"data part larger than the free memory",
         with([](fixture::PcxFile& p) { p.data.resize(70001, 1); }), 70000},
    };
    for (const auto& c : cases) {
        const auto local = Machine(c.freeMemory);
        const Load load = LoadWith(*local, dir.Write("fizzlark.002", c.bytes));
        EXPECT_EQ(load.result, 0) << c.name;
        EXPECT_EQ(Untouched(load.target, 0), load.target.size()) << c.name;
        EXPECT_FALSE(load.dacChanged) << c.name;
        EXPECT_FALSE(load.leaks) << c.name;
    }
    // The pool test is on the total free, so 65,000 bytes still load.
    const auto local = Machine(65000);
    // The result is 0 for a refusal too, so the changed DAC is the proof that the file was loaded.
    EXPECT_TRUE(LoadWith(*local, dir.Write("fizzlark.002", fixture::PcxBytes(good))).dacChanged);
}

TEST_F(PcxLoad, OperatingSystemErrorsAreReturned) {
    // A directory under the picture's name makes the system itself refuse, without an injected
    // fault.
    std::filesystem::create_directory(dir.Path("fizzlark.002"));
    const Load refused = LoadWith(*machine, dir.Path("fizzlark.002"));
    EXPECT_EQ(refused.result, EISDIR);
    EXPECT_FALSE(refused.dacChanged);
    EXPECT_FALSE(refused.leaks);
    EXPECT_EQ(LoadWith(*machine, dir.Path("missing.002")).result, ENOENT);
}

// The palette goes into the DAC before the second seek, so failures from there on leave it
// changed. The target stays old even when CloseFile fails, which means that decoding starts only
// after the file is closed.
TEST_F(PcxLoad, EveryFileCallFailureIsAnErrorOrARefusal) {
    // A good load makes these calls: OpenFile; ReadFile header; FileSize; SeekFile, ReadFile
    // marker; ReadFile palette; SeekFile, ReadFile data; CloseFile.
    const struct {
        fixture::FileFault fault;
        int result;
        bool dacChanged;
    } cases[] = {
        {{"OpenFile", 1, EACCES}, EACCES, false},
        {{"ReadFile", 1, EIO}, EIO, false},
        {{"ReadFile", 1, platform::kShortRead}, 0, false},  // a short header: not a PCX
        {{"FileSize", 1, EIO}, EIO, false},
        {{"SeekFile", 1, EINVAL}, EINVAL, false},
        {{"ReadFile", 2, EIO}, EIO, false},
        {{"ReadFile", 2, platform::kShortRead}, platform::kShortRead, false},
        {{"ReadFile", 3, EIO}, EIO, false},
        {{"ReadFile", 3, platform::kShortRead}, 0, false},  // a short palette: refused
        {{"SeekFile", 2, EINVAL}, EINVAL, true},
        {{"ReadFile", 4, EIO}, EIO, true},
        {{"ReadFile", 4, platform::kShortRead}, platform::kShortRead, true},
        {{"CloseFile", 1, EIO}, EIO, true},
    };
    const fixture::PcxFile pcx = Picture(std::vector<std::uint8_t>(1000, 0xC1), 0, 199);
    const std::string path = dir.Write("fizzlark.002", fixture::PcxBytes(pcx));
    for (const auto& c : cases) {
        // A fresh machine for each case: on a shared one, the palette left by an earlier case
        // would make dacChanged false in a later one.
        const auto local = Machine();
        const Load load = LoadWith(*local, path, c.fault);
        const std::string name = c.fault.call + " " + std::to_string(c.fault.nth);
        EXPECT_EQ(load.result, c.result) << name;
        EXPECT_EQ(load.dacChanged, c.dacChanged) << name;
        EXPECT_EQ(Untouched(load.target, 0), load.target.size()) << name;
        EXPECT_FALSE(load.leaks) << name;
    }
}

}  // namespace
