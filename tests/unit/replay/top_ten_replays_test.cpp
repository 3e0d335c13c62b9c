// SPDX-License-Identifier: MIT
// What the machine reads from the score file, and the replays/ folder kept beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/replay/replay_format.h"
#include "platform/replay/score_table.h"
#include "platform/replay/top_ten_replays.h"
#include "support/build_features.h"
#include "support/run_fizzlark.h"

namespace platform::replay {
namespace {

void Put(std::string& table, int speed, int place, const std::string& name, int score) {
    const std::size_t at =
        static_cast<std::size_t>(place - 1) * 150 + static_cast<std::size_t>(speed - 1) * 15;
    table[at] = static_cast<char>(name.size());
    std::copy(name.begin(), name.end(), table.begin() + static_cast<std::ptrdiff_t>(at + 1));
    table[at + 13] = static_cast<char>(score & 0xFF);
    table[at + 14] = static_cast<char>(score >> 8);
}

TEST(ScoreTable, TheEntryASaveMadeIsTheFirstThatChanged) {
    std::string before(1500, '\0');
    Put(before, 3, 1, "old", 300);
    Put(before, 10, 10, "last", 1);
    struct Case {
        int speed, place, score;
        const char* name;
    };
    const Case cases[] = {
        {3, 1, 301, "new first"},  // the old first moves down a place: the first change is place 1
        {3, 2, 12, "second"},
        {10, 10, 65535, "twelve chars"},
        {1, 1, 0, ""},  // writing what is there already: no new entry
    };
    for (const Case& c : cases) {
        std::string after = before;
        Put(after, c.speed, c.place, c.name, c.score);
        const std::optional<TableEntry> e = NewEntry(before, after);
        if (c.score == 0) {
            EXPECT_FALSE(e.has_value()) << "an unchanged table has no new entry";
            continue;
        }
        ASSERT_TRUE(e.has_value()) << c.name;
        EXPECT_EQ(e->speed, c.speed);
        EXPECT_EQ(e->place, c.place);
        EXPECT_EQ(e->score, c.score);
        EXPECT_EQ(e->name, c.name);
    }
    EXPECT_FALSE(NewEntry(before, before.substr(0, 1499)).has_value())
        << "a short file is no table";
}

std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(dir))
        names.insert(item.path().filename().string());
    return names;
}

TEST(TopTenReplays, KeepsTheCurrentTenOfTheSpeedAndNothingOfOthersIsTouched) {
    fizztest::TempDir dir;
    const std::string replays = dir.File("replays");
    std::filesystem::create_directory(replays);
    // Speed 3 has ten replays already, scores 100 down to 10; one of speed 4 and a stranger.
    for (int place = 1; place <= 10; ++place) {
        TableEntry e{3, place, 110 - 10 * place, ""};
        fizztest::WriteFileBytes(replays + "/" + TopTenReplayName(e, "20260101-000000"), "old");
    }
    const std::string otherSpeed = TopTenReplayName({4, 1, 5, ""}, "20260101-000000");
    fizztest::WriteFileBytes(replays + "/" + otherSpeed, "other");
    fizztest::WriteFileBytes(replays + "/notes.txt", "mine");

    // A new 55 at place 6 pushes the 10 out of the table.
    std::string table(1500, '\0');
    int scores[] = {100, 90, 80, 70, 60, 55, 50, 40, 30, 20};
    for (int place = 1; place <= 10; ++place) Put(table, 3, place, "p", scores[place - 1]);
    const TableEntry earned{3, 6, 55, "me"};
    KeepTopTenReplay(replays, earned, "20261223-120000", "the replay", table);

    const std::set<std::string> names = Names(replays);
    const std::string mine = TopTenReplayName(earned, "20261223-120000");
    EXPECT_EQ(mine, "speed03-place06-score00055-20261223-120000.replay");
    EXPECT_EQ(fizztest::ReadFileBytes(replays + "/" + mine), "the replay");
    EXPECT_EQ(names.count(TopTenReplayName({3, 10, 10, ""}, "20260101-000000")), 0u)
        << "dropped out of the ten";
    EXPECT_EQ(names.count(TopTenReplayName({3, 9, 20, ""}, "20260101-000000")), 1u);
    EXPECT_EQ(names.count(otherSpeed), 1u);
    EXPECT_EQ(names.count("notes.txt"), 1u);
    EXPECT_EQ(names.size(), 10u + 2u);

    // The same place again within the second gets a name of its own.
    KeepTopTenReplay(replays, earned, "20261223-120000", "again", table);
    EXPECT_EQ(fizztest::ReadFileBytes(replays + "/" + mine), "the replay");
    EXPECT_EQ(
        fizztest::ReadFileBytes(replays + "/" + TopTenReplayName(earned, "20261223-120000-2")),
        "again");
}

// A kept replay as the game writes one: the run up to its entry, and the kept game's outcome.
std::string KeptReplayOf(const TableEntry& e) {
    ReplayFile r;
    r.header.program = "1.31";
    r.header.recordedOn = "headless 2026-12-23 12:00:00";
    Event over;
    over.read = 10;
    over.kind = EventKind::GameOver;
    Event entry = over;
    entry.kind = EventKind::Entry;
    entry.speed = e.speed;
    entry.place = e.place;
    entry.score = e.score;
    entry.name = e.name;
    r.events = {over, entry};
    r.outcome.keptGame = 1;
    r.outcome.games = 1;
    r.outcome.screen = std::string(64, 'f');
    return ReplayText(r);
}

// Ten replays of entries that tie at 30, saved within one second (names -2 .. -10), and a new 35:
// the entry that left the table is the newest 30, and exactly its replay goes, whatever order the
// names sort in. Each replay is matched to an entry by the entry it holds.
TEST(TopTenReplays, TheReplayThatGoesIsTheOneWhoseEntryLeftTheTable) {
    fizztest::TempDir dir;
    const std::string replays = dir.File("replays");
    std::filesystem::create_directory(replays);
    const std::string names[] = {"aa", "bb", "cc", "dd", "ee", "ff", "gg", "hh", "ii", "kk"};
    std::string table(1500, '\0');
    for (int i = 0; i < 10; ++i) {
        const TableEntry e{3, i + 1, 30, names[i]};
        const std::string date =
            i == 0 ? "20261223-120000" : "20261223-120000-" + std::to_string(i + 1);
        fizztest::WriteFileBytes(replays + "/" + TopTenReplayName(e, date), KeptReplayOf(e));
    }
    // "zz" and the same name twice at the same score: the one that stays is the older.
    const TableEntry earned{3, 1, 35, "zz"};
    Put(table, 3, 1, "zz", 35);
    for (int i = 0; i < 9; ++i) Put(table, 3, i + 2, names[i], 30);
    KeepTopTenReplay(replays, earned, "20261223-120001", KeptReplayOf(earned), table);

    std::set<std::string> held;
    for (const std::string& name : Names(replays)) {
        ReplayFile r;
        std::string error;
        ASSERT_TRUE(ParseReplay(fizztest::ReadFileBytes(replays + "/" + name), r, error)) << error;
        held.insert(r.events.back().name);
    }
    EXPECT_EQ(held,
              (std::set<std::string>{"zz", "aa", "bb", "cc", "dd", "ee", "ff", "gg", "hh", "ii"}));
    EXPECT_EQ(Names(replays).size(), 10u);

    // The same name and score twice: the newer of the two is the one below, and it leaves.
    const TableEntry again{3, 1, 40, "yy"};
    Put(table, 3, 1, "yy", 40);
    Put(table, 3, 2, "zz", 35);
    for (int i = 0; i < 8; ++i) Put(table, 3, i + 3, names[i], 30);  // ii left
    const std::string olderZz = TopTenReplayName(earned, "20261223-120001");
    KeepTopTenReplay(replays, again, "20261223-120002", KeptReplayOf(again), table);
    EXPECT_EQ(Names(replays).count(olderZz), 1u);
    EXPECT_EQ(Names(replays).size(), 10u);
    const TableEntry tie{3, 3, 35,
                         "zz"};  // a second "zz" 35, below the first: the ten's last 30 left
    Put(table, 3, 3, "zz", 35);
    for (int i = 0; i < 7; ++i) Put(table, 3, i + 4, names[i], 30);
    KeepTopTenReplay(replays, tie, "20261223-120003", KeptReplayOf(tie), table);
    const std::set<std::string> now = Names(replays);
    EXPECT_EQ(now.count(olderZz), 1u);
    EXPECT_EQ(now.count(TopTenReplayName(tie, "20261223-120003")), 1u);
    EXPECT_EQ(now.count(TopTenReplayName({3, 8, 30, "hh"}, "20261223-120000-8")), 0u);
    EXPECT_EQ(now.size(), 10u);
}

// A replays/ that is a link to a folder elsewhere is not written into, nor pruned; links among
// the replays are not counted as replays, and what they point at stays.
TEST(TopTenReplays, NothingIsFollowedOutOfTheGameDirectory) {
    FIZZ_SKIP_ON_WINDOWS("symbolic links");
    fizztest::TempDir game, elsewhere;
    const std::string old = TopTenReplayName({3, 1, 1, ""}, "20260101-000000");
    fizztest::WriteFileBytes(elsewhere.File(old), "someone else's");
    std::filesystem::create_directory_symlink(elsewhere.Path(), game.File("replays"));
    std::string table(1500, '\0');
    Put(table, 3, 1, "me", 50);
    ::testing::internal::CaptureStderr();
    KeepTopTenReplay(game.File("replays"), {3, 1, 50, "me"}, "20261223-120000", "mine", table);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("not a folder of its own"),
              std::string::npos);
    EXPECT_EQ(Names(elsewhere.Path()), std::set<std::string>{old});

    fizztest::TempDir real;
    std::filesystem::create_directory(real.File("replays"));
    const std::string linked = TopTenReplayName({3, 2, 0, ""}, "20260101-000000");
    std::filesystem::create_symlink(elsewhere.File(old), real.File("replays/" + linked));
    for (int place = 2; place <= 10; ++place) Put(table, 3, place, "p", 60 - place);
    KeepTopTenReplay(real.File("replays"), {3, 1, 50, "me"}, "20261223-120000", "mine", table);
    EXPECT_TRUE(std::filesystem::is_symlink(real.File("replays/" + linked)));
    EXPECT_EQ(fizztest::ReadFileBytes(elsewhere.File(old)), "someone else's");
}

}  // namespace
}  // namespace platform::replay
