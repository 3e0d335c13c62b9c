// SPDX-License-Identifier: MIT
// The replay file's text: digests, the round trip of every field, and what is refused.
#include <gtest/gtest.h>

#include <string>

#include "platform/replay/replay_format.h"
#include "platform/replay/sha256.h"

namespace platform::replay {
namespace {

// Checks the SHA-256 digests against known values, then the replay text by writing a run out and
// reading it back. Sample builds a run whose values are hard to write as text, and Text joins its
// header, event lines and outcome into the form that ParseReplay takes. The refusal tests start
// from that good text and cut it or alter one place in it. Their search strings repeat Sample's
// values literally, so a change to Sample has to be carried through to them. Format 1 is tested
// from a text written out by hand.
TEST(ReplayDigest, KnownVectorsAcrossThePaddingBoundaries) {
    struct Case {
        std::string input;
        const char* hex;
    };
    // SHA-256 works in blocks of 64 bytes and adds a marker byte and an 8-byte length. An input of
    // 64 bytes fills its block, so the padding gets one of its own; 1000 bytes are 15 full blocks
    // and 40 bytes over.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits in the first block
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(1000, 'a'),
         "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DigestHex(Sha256(c.input)), c.hex) << c.input.size() << " bytes";
}

ReplayFile Sample(std::string scoreFile) {
    ReplayFile r;
    r.header.program = "1.31";
    // The seed is the largest 64-bit value, so reading it through a signed or floating type would
    // show. The word holds a quote, a backslash and a byte beyond ASCII, which the text has to
    // escape.
    r.header.seed = 18446744073709551615ull;
    r.header.word = std::string("AAR GH!\"\\\x84", 10);
    r.header.freeMemory = 600000;
    r.header.cdrom = CdromAtStart::DiscDoorOpen;
    r.header.picture = std::string(64, 'a');
    r.header.scoreFile = scoreFile;
    r.header.recordedOn = "window 2026-12-23 11:00:00";
    // The returned reference points into the vector and can dangle after the next add, so each
    // event is filled in completely before another one is appended.
    auto add = [&r](std::uint64_t read, EventKind kind) -> Event& {
        r.events.push_back(Event{});
        r.events.back().read = read;
        // The time follows from the read, so read 3 is written as "3 @3017". The literal lines in
        // the tests below rely on this.
        r.events.back().timeUs = 1000 * read + 17;
        r.events.back().kind = kind;
        return r.events.back();
    };
    add(0, EventKind::Bytes).bytes = {0xE0, 0x48};
    // The length is given because the first byte is zero and would otherwise end the string.
    // Twelve bytes make sixteen base64 characters without padding.
    add(3, EventKind::Scores).scores = std::string("\0\x80other copy", 12);
    add(7, EventKind::GameOver).playUs = 6500;
    Event& entry = add(9, EventKind::Entry);
    entry.speed = 10;
    entry.place = 1;
    entry.score = 65535;
    // The backslash and the n are two separate characters here, not a line end, so a writer that
    // did not escape the backslash would read back something else.
    entry.name = "J o\"h\\n\x01";
    // This shares read 9 with the entry above it: events at the same read are allowed and keep
    // their order.
    add(9, EventKind::Bytes).bytes = {0x00, 0xFF};
    // No entry follows this game-over, so the second game is written as "no-place", while the one
    // at read 7 gets its place from the entry at 9. Together they make the two games the outcome
    // must state.
    add(12, EventKind::GameOver);
    add(20, EventKind::Quit).count = 3;
    add(22, EventKind::Hold).wallUs = 90000000;
    Event& exit = add(25, EventKind::Exit);
    exit.exitCode = 101;
    exit.count = 4;
    // Has to match the code of the exit event above, or the parser refuses the text.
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

// A replay kept for its second game: the run up to that game's entry.
ReplayFile KeptSample() {
    ReplayFile r = Sample("");
    // Keeps the events up to the first game-over and drops its entry, so game 1 ends without a
    // place and the game-over added below is game 2.
    r.events.resize(3);
    Event entry;
    entry.read = 30;
    entry.timeUs = 40000;
    entry.kind = EventKind::GameOver;
    entry.playUs = 20000;
    r.events.push_back(entry);
    entry.kind = EventKind::Entry;
    entry.speed = 3;
    entry.place = 2;
    entry.score = 44;
    entry.name = "ann";
    // The same variable serves for both events, so the time in play is put back to 0: it belongs
    // to the game-over and not to the entry.
    entry.playUs = 0;
    r.events.push_back(entry);
    r.outcome.exitCode = 0;
    // A kept replay ends at an entry and has no exit event, so its outcome says "kept-game 2"
    // where a full one gives the exit code.
    r.outcome.keptGame = 2;
    return r;
}

TEST(ReplayFormat, EveryFieldSurvivesTheText) {
    // Score files whose sizes leave each of base64's remainders, and one longer than a line.
    for (const std::size_t size : {0, 1, 2, 3, 57, 1500}) {
        std::string scores(size, '\0');
        // 37 is odd, so the bytes run through all 256 values before they repeat, and the longest
        // file holds each of them.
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
        // Sample sets no font, and that has to come back as absent, not as an empty string.
        EXPECT_EQ(got.header.font, std::nullopt);
        EXPECT_EQ(got.header.scoreFile, want.header.scoreFile) << size;
        EXPECT_EQ(got.events, want.events);
        EXPECT_EQ(got.outcome.exitCode, 101);
        EXPECT_EQ(got.outcome.scoreFile, std::nullopt);
        EXPECT_EQ(got.outcome.screen, want.outcome.screen);
        EXPECT_EQ(got.outcome.games, 2u);
    }
    const std::string text = Text(Sample(""));
    EXPECT_NE(text.find("game 1 speed 10 place 1 score 65535\ngame 2 no-place\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n7 @7017 game-over 6500\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n22 @22017 hold 90000000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n0 @17 e0 48\n3 @3017 scores 12\n  AIBvdGhlciBjb3B5\n"),
              std::string::npos)
        << text;
    // Text puts the parts together by hand; the program's own writer must give exactly the same.
    EXPECT_EQ(ReplayText(Sample("")), text);

    const ReplayFile kept = KeptSample();
    ReplayFile got;
    std::string error;
    ASSERT_TRUE(ParseReplay(ReplayText(kept), got, error)) << error << "\n" << ReplayText(kept);
    EXPECT_EQ(got.events, kept.events);
    EXPECT_EQ(got.outcome, kept.outcome);
    EXPECT_NE(ReplayText(kept).find("\noutcome\nkept-game 2\n"), std::string::npos);
}

TEST(ReplayFormat, FormatOneStillReadsWithoutTimes) {
    const std::string digest(64, 'c');
    // Lines of format 1 have the read and the event but no @ time, and the game-over has no time
    // in play. The exit code and the single game still have to agree with the outcome.
    const std::string text =
        "fizzlark-replay 1\nprogram 1.31\nseed 5\nword none\nfree-memory 600000\ncdrom none\n"
        "picture none\nfont none\nscore-file none\nrecorded headless 2026-12-20 10:00:00\nevents\n"
        "0 e0 48\n900 game-over\n1200 exit 0 3\noutcome\nexit 0\nscore-file none\nscreen " +
        digest + "\ngames 1\ngame 1 no-place\nend\n";
    ReplayFile got;
    std::string error;
    ASSERT_TRUE(ParseReplay(text, got, error)) << error;
    EXPECT_EQ(got.version, 1);
    ASSERT_EQ(got.events.size(), 3u);
    EXPECT_EQ(got.events[1].kind, EventKind::GameOver);
    EXPECT_EQ(got.events[1].read, 900u);
    EXPECT_EQ(got.events[1].timeUs, 0u);
    EXPECT_EQ(ReplayText(got), text) << "written back in its own format";
    // What format 1 never had stays out of it.
    for (const auto& [from, to] : {std::pair{"0 e0 48\n", "0 @5 e0 48\n"},
                                   std::pair{"\nexit 0\nscore", "\nkept-game 1\nscore"}}) {
        std::string bad = text;
        // The second search begins with a line end so that it finds the outcome's "exit 0" and not
        // the event line "1200 exit 0 3".
        bad.replace(bad.find(from), std::string(from).size(), to);
        EXPECT_FALSE(ParseReplay(bad, got, error)) << to;
    }
}

TEST(ReplayFormat, ACutAnywhereIsRefused) {
    const std::string text = Text(Sample(std::string(1500, 'x')));
    ReplayFile got;
    std::string error;
    // The uncut text must be accepted first, or the refusals below would prove nothing. The last
    // cut takes away just the final line end, and even that is refused.
    ASSERT_TRUE(ParseReplay(text, got, error)) << error;
    for (std::size_t cut = 0; cut < text.size(); ++cut) {
        EXPECT_FALSE(ParseReplay(text.substr(0, cut), got, error)) << "cut at " << cut;
    }
}

TEST(ReplayFormat, DamageIsNamedWithItsLine) {
    const std::string good = Text(Sample("scores"));
    struct Case {
        const char* from;
        const char* to;
        const char* says;
    };
    // Several numbers sit just past a limit: 18446744073709551616 is 2^64, 9223372036854775808 is
    // 2^63 and 281474976710657 is 2^48 + 1. A play time of 7018 is one more than the event's own
    // time of 7017. Where the first event gets the time 99999999, the error is found at the next
    // one, which is then earlier than its predecessor.
    const Case cases[] = {
        {"fizzlark-replay 2\n", "fizzlark-replay 3\n", "replay format 3"},
        {"fizzlark-replay 2\n", "fizzlark-replay 0\n", "replay format 0"},
        {"fizzlark-replay 2\n", "PK\x03\x04", "not a fizzlark replay"},
        {"seed 18446744073709551615\n", "seed 18446744073709551616\n", "line 3: the seed"},
        {"0 @17 e0 48\n", "0 @17 e0 4\n", "not a key byte"},
        {"0 @17 e0 48\n", "0 @17 E0 48\n", "not a key byte"},
        {"0 @17 e0 48\n", "0 e0 48\n", "its time"},
        {"0 @17 e0 48\n", "0 @-1 e0 48\n", "its time"},
        {"0 @17 e0 48\n", "0 @281474976710657 e0 48\n", "its time"},
        {"0 @17 e0 48\n", "0 @17\n", "without anything"},
        {"0 @17 e0 48\n", "\n", "an empty line"},
        {"0 @17 e0 48\n", "0 @17 e0 48\n  \n", "an empty line"},
        {"0 @17 e0 48\n", "9223372036854775808 @17 e0 48\n", "beyond what the run's time allows"},
        {"0 @17 e0 48\n", "0 @99999999 e0 48\n", "before the one above it"},
        {"7 @7017 game-over 6500\n", "7 @7017 game-over\n", "time in play"},
        {"7 @7017 game-over 6500\n", "7 @7017 game-over 7018\n", "time in play"},
        {"3 @3017 scores 12\n", "3 @3017 scores 13\n", "the score file's lines"},
        {"  AIBvdGhlciBjb3B5\n", "  AIBvdGhlciBjb3B=\n", "damaged"},
        {"3 @3017 scores 12\n", "3 @3017 scores 65537\n", "at most 65536"},
        {"9 @9017 entry 10 1", "9 @9017 entry 11 1", "entry takes"},
        {"entry 10 1 65535 \"", "entry 10 1 65535 \"abcdefghijklm", "entry takes"},
        {"20 @20017 quit 3\n", "20 @20017 quit 0\n", "not a count"},
        {"22 @22017 hold 90000000\n", "22 @22017 hold\n", "hold takes its wall time"},
        {"22 @22017 hold 90000000\n", "22 @22017 hold -1\n", "hold takes its wall time"},
        {"22 @22017 hold 90000000\n", "22 @22017 hold 281474976710657\n", "hold takes"},
        {"22 @22017 hold 90000000\n", "22 @22017 hold 5 5\n", "hold takes its wall time"},
        {"picture aaaa", "picture zaaa", "the picture is a SHA-256"},
        {"games 2\n", "games 3\n", "games differs"},
        {"game 2 no-place\n", "game 2 speed 1 place 1 score 5\n", "expected 'game 2 no-place'"},
        {"25 @25017 exit 101 4\n", "25 @25017 exit 101 4\n26 @25017 e0\n",
         "an event after the exit"},
        {"outcome\nexit 101\n", "outcome\nexit 0\n", "differs from the run's last event"},
        {"outcome\nexit 101\n", "outcome\nkept-game 2\n", "ends at its entry"},
        {"outcome\nexit 101\n", "outcome\n\n", "expected 'exit'"},
        {"end\n", "end\nmore\n", "text after the end"},
        {"recorded window ", "recorded window\x1b[2J ", "not plain printable ASCII"},
        {"recorded window ", "recorded window\t", "not plain printable ASCII"},
        {"recorded window ", "recorded w\xc3\xa4ndow ", "not plain printable ASCII"},
        {"recorded window ", "recorded window\x7f ", "not plain printable ASCII"},
    };
    for (const Case& c : cases) {
        std::string text = good;
        // The first match is the one replaced, so a case aimed at the outcome includes the
        // "outcome" line; "exit 101" alone would hit the exit event. The assertion catches a case
        // whose text no longer occurs in the sample.
        const std::size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, std::string(c.from).size(), c.to);
        ReplayFile got;
        std::string error;
        EXPECT_FALSE(ParseReplay(text, got, error)) << c.says;
        // Being refused is not enough: the message must name this damage, otherwise a case could
        // pass because of some other error.
        EXPECT_NE(error.find(c.says), std::string::npos)
            << "wanted '" << c.says << "', got '" << error << "'";
    }
}

TEST(ReplayFormat, TheEventCountIsBounded) {
    const ReplayFile sample = Sample("");
    std::string head = HeaderText(sample.header);
    std::string lines;
    // The loop runs to kMaxEvents inclusive, one event more than allowed. Equal reads and times
    // are valid, so the lines themselves give no cause for refusal.
    for (std::size_t i = 0; i <= kMaxEvents; ++i) lines += "0 @0 00\n";
    ReplayFile got;
    std::string error;
    EXPECT_FALSE(ParseReplay(head + lines, got, error));
    // The text also ends without an outcome and would be refused for that alone, so it is the
    // message that shows the limit was what stopped it.
    EXPECT_NE(error.find("more than 1048576 events"), std::string::npos) << error;
}

}  // namespace
}  // namespace platform::replay
