// SPDX-License-Identifier: MIT
// unit/platform/page_address_test.cpp: the page address's query as the web edition's command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/web/page_address.h"

namespace {

using Args = std::vector<std::string>;

TEST(PageAddress, PartsBecomeOptionsAndWords) {
    struct Case {
        const char* query;
        Args args;
    };
    const Case cases[] = {
        {"", {"--"}},
        {"?", {"--"}},
        {"aargh!", {"--", "aargh!"}},
        {"?aargh%21", {"--", "aargh!"}},  // as a browser may send it
        {"seed=7&aargh!&scale=2", {"--seed=7", "--scale=2", "--", "aargh!"}},
        {"no-aspect&&vram-cost=0", {"--no-aspect", "--vram-cost=0", "--"}},
        {"free-memory=1000&x&aargh!",
         {"--free-memory=1000", "--", "x", "aargh!"}},      // only the first word counts
        {"seed=", {"--seed=", "--"}},                       // the parser names the empty value
        {"seed=1&seed=2", {"--seed=1", "--seed=2", "--"}},  // and the repeat
        {"--headless", {"--", "--headless"}},               // a word never reads as an option
        {"a+b&50%", {"--", "a b", "50%"}},
        {"replay=/api/v1/runs/7/replay&seed=2", {"--seed=2", "--"}},  // the page watches it
        {"replay=/r&from=game%3A2&speed=1/4",
         {"--replay-from=game:2", "--replay-speed=1/4", "--"}},  // where and how fast
    };
    for (const auto& c : cases) {
        Args args;
        std::string error;
        ASSERT_TRUE(platform::web::PageCommandLine(c.query, args, error))
            << c.query << ": " << error;
        EXPECT_EQ(args, c.args) << c.query;
    }
}

TEST(PageAddress, OptionsThePageDoesNotOfferAreRefused) {
    struct Case {
        const char* query;
        const char* named;
    };
    const Case cases[] = {
        {"script=/etc/passwd", "'script'"}, {"cdrom=disc.cue", "'cdrom'"},
        {"aargh!&sead=4", "'sead'"},        {"headless=1", "'headless'"},
        {"seed", "seed no value"},
    };
    for (const auto& c : cases) {
        Args args;
        std::string error;
        EXPECT_FALSE(platform::web::PageCommandLine(c.query, args, error)) << c.query;
        EXPECT_NE(error.find(c.named), std::string::npos) << c.query << ": " << error;
    }
}

}  // namespace
