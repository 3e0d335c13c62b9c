// The replay file's text: digests, the round trip of every field, and what is refused.
#include <gtest/gtest.h>

#include <string>

#include "platform/replay/replay_format.h"
#include "platform/replay/sha256.h"

namespace platform::replay {
namespace {

TEST(ReplayDigest, KnownVectorsAcrossThePaddingBoundaries) {
    struct Case { std::string input; const char* hex; };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits in the first block
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
    };
    for (const Case& c : cases) EXPECT_EQ(DigestHex(Sha256(c.input)), c.hex) << c.input.size() << " bytes";
}

ReplayFile Sample(std::string scoreFile) {
    ReplayFile r;
    r.header.program = "1.31";
    r.header.seed = 18446744073709551615ull;
    r.header.word = std::string("AAR GH!\"\\\x84", 10);
    r.header.freeMemory = 600000;
    r.header.cdrom = CdromAtStart::DiscDoorOpen;
    r.header.picture = std::string(64, 'a');
    r.header.scoreFile = scoreFile;
    r.header.recordedOn = "window 2026-12-23 11:00:00";
    auto add = [&r](std::uint64_t read, EventKind kind) -> Event& {
        r.events.push_back(Event{});
        r.events.back().read = read;
        r.events.back().kind = kind;
        return r.events.back();
    };
    add(0, EventKind::Bytes).bytes = {0xE0, 0x48};
    add(7, EventKind::GameOver);
    Event& entry = add(9, EventKind::Entry);
    entry.speed = 10;
    entry.place = 1;
    entry.score = 65535;
    entry.name = "J o\"h\\n\x01";
    add(9, EventKind::Bytes).bytes = {0x00, 0xFF};
    add(12, EventKind::GameOver);
    add(20, EventKind::Quit).count = 3;
    Event& exit = add(25, EventKind::Exit);
    exit.exitCode = 101;
    exit.count = 4;
    r.outcome.exitCode = 101;
    r.outcome.screen = std::string(64, 'f');
    r.outcome.games = 2;
    return r;
}

std::string Text(const ReplayFile& r) {
    std::string s = HeaderText(r.header);
    for (const Event& e : r.events) s += EventLine(e);
    return s + OutcomeText(r.outcome, r.events);
}

TEST(ReplayFormat, EveryFieldSurvivesTheText) {
    // Score files whose sizes leave each of base64's remainders, and one longer than a line.
    for (const std::size_t size : {0, 1, 2, 3, 57, 1500}) {
        std::string scores(size, '\0');
        for (std::size_t i = 0; i < size; ++i) scores[i] = static_cast<char>(i * 37);
        const ReplayFile want = Sample(scores);
        ReplayFile got;
        std::string error;
        ASSERT_TRUE(ParseReplay(Text(want), got, error)) << size << ": " << error;
        EXPECT_EQ(got.header.program, want.header.program);
        EXPECT_EQ(got.header.seed, want.header.seed);
        EXPECT_EQ(got.header.word, want.header.word);
        EXPECT_EQ(got.header.freeMemory, want.header.freeMemory);
        EXPECT_EQ(got.header.cdrom, want.header.cdrom);
        EXPECT_EQ(got.header.picture, want.header.picture);
        EXPECT_EQ(got.header.font, std::nullopt);
        EXPECT_EQ(got.header.scoreFile, want.header.scoreFile) << size;
        EXPECT_EQ(got.events, want.events);
        EXPECT_EQ(got.outcome.exitCode, 101);
        EXPECT_EQ(got.outcome.scoreFile, std::nullopt);
        EXPECT_EQ(got.outcome.screen, want.outcome.screen);
        EXPECT_EQ(got.outcome.games, 2u);
    }
    const std::string text = Text(Sample(""));
    EXPECT_NE(text.find("game 1 speed 10 place 1 score 65535\ngame 2 no-place\n"), std::string::npos) << text;
}

TEST(ReplayFormat, ACutAnywhereIsRefused) {
    const std::string text = Text(Sample(std::string(1500, 'x')));
    ReplayFile got;
    std::string error;
    ASSERT_TRUE(ParseReplay(text, got, error)) << error;
    for (std::size_t cut = 0; cut < text.size(); ++cut) {
        EXPECT_FALSE(ParseReplay(text.substr(0, cut), got, error)) << "cut at " << cut;
    }
}

TEST(ReplayFormat, DamageIsNamedWithItsLine) {
    const std::string good = Text(Sample("scores"));
    struct Case { const char* from; const char* to; const char* says; };
    const Case cases[] = {
        {"fizzlark-replay 1\n", "fizzlark-replay 2\n", "replay format 2"},
        {"fizzlark-replay 1\n", "PK\x03\x04", "not a fizzlark replay"},
        {"seed 18446744073709551615\n", "seed 18446744073709551616\n", "line 3: the seed"},
        {"0 e0 48\n", "0 e0 4\n", "not a key byte"},
        {"0 e0 48\n", "0 E0 48\n", "not a key byte"},
        {"9 entry 10 1", "9 entry 11 1", "entry takes"},
        {"20 quit 3\n", "20 quit 0\n", "not a count"},
        {"picture aaaa", "picture zaaa", "the picture is a SHA-256"},
        {"games 2\n", "games 3\n", "games differs"},
        {"game 2 no-place\n", "game 2 speed 1 place 1 score 5\n", "expected 'game 2 no-place'"},
        {"25 exit 101 4\n", "25 exit 101 4\n26 e0\n", "an event after the exit"},
        {"outcome\nexit 101\n", "outcome\nexit 0\n", "differs from the run's last event"},
        {"end\n", "end\nmore\n", "text after the end"},
    };
    for (const Case& c : cases) {
        std::string text = good;
        const std::size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, std::string(c.from).size(), c.to);
        ReplayFile got;
        std::string error;
        EXPECT_FALSE(ParseReplay(text, got, error)) << c.says;
        EXPECT_NE(error.find(c.says), std::string::npos) << "wanted '" << c.says << "', got '" << error << "'";
    }
}

}  // namespace
}  // namespace platform::replay
