// SPDX-License-Identifier: MIT
// unit/image/intro_picture_test.cpp: the shipped start-up picture is a whole screen the loader
// takes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "image/pcx.h"
#include "platform/headless/headless_machine.h"

namespace {

// Checks the picture file in the source tree twice, first as raw bytes and then through the
// loader. The first test reads the header fields and walks the run-length data row by row up to
// the palette block. The second loads the picture into two differently filled buffers and compares
// the results.
const std::string kPicture = std::string(FIZZ_SOURCE_DIR) + "/data/fizzlark.002";

TEST(IntroPicture, IsA320By200PictureWithRowsThatEndOnRowEnds) {
    std::ifstream in(kPicture, std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    // 897 is the 128-byte header plus the 769 bytes of marker and palette, so at least one data
    // byte is present and the subtractions of 769 below cannot wrap.
    ASSERT_GT(file.size(), 897u);
    const auto word = [&file](std::size_t at) { return file[at] | file[at + 1] << 8; };
    EXPECT_EQ(file[1], 5);
    EXPECT_EQ(file[2], 1);
    EXPECT_EQ(word(4), 0);
    EXPECT_EQ(word(6), 0);
    EXPECT_EQ(word(8), 319);
    EXPECT_EQ(word(10), 199);
    EXPECT_EQ(word(66), 320);
    EXPECT_EQ(file[file.size() - 769], 12);

    // Other readers of the format expect every row to be encoded on its own.
    const std::size_t end = file.size() - 769;
    std::size_t s = 128;
    for (int row = 0; row < 200; ++row) {
        unsigned x = 0;
        while (x < 320 && s < end) {
            const std::uint8_t b = file[s++];
            // A byte from 192 up is a run count and the next byte its colour: 255 stands for 63
            // pixels. Any lower byte is one pixel. A run across the row's end leaves x above 320
            // and fails the check.
            if (b >= 192) {
                ++s;
                x += b - 192u;
            } else {
                ++x;
            }
        }
        ASSERT_EQ(x, 320u) << "row " << row;
    }
    EXPECT_EQ(s, end);
}

TEST(IntroPicture, LoadsIntoEveryByteOfTheScreenAndSetsItsPalette) {
    platform::Options options;
    options.headless = true;
    std::vector<std::uint8_t> first(video::kScreenBytes, 0x00), second(video::kScreenBytes, 0xFF);
    for (std::vector<std::uint8_t>* target : {&first, &second}) {
        const auto machine = platform::CreateHeadlessMachine(options).value();
        platform::Dac before{};
        for (int i = 0; i < 256; ++i) before[i] = machine->GetDac(static_cast<std::uint8_t>(i));
        ASSERT_EQ(image::LoadPicture(*machine, kPicture, target->data()), 0);
        int changed = 0;
        for (int i = 0; i < 256; ++i)
            changed += machine->GetDac(static_cast<std::uint8_t>(i)) != before[i];
        // A colour that happens to equal the machine's starting one does not count as changed, so
        // fewer than 256 changes are accepted.
        EXPECT_GT(changed, 200);
    }
    EXPECT_EQ(first, second);  // nothing of what was there before shows through
}

}  // namespace
