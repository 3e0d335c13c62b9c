// SPDX-License-Identifier: MIT
// The web edition's files as the board serves them: the compressed copy a client takes, the
// validators, stale copies left out, and nothing found outside the folder.
#include "server/core/static_site.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using server::StaticAnswer;
using server::StaticSite;

// Names must match exactly, case included. A missing header and an empty one both give "", which
// the tests use to say that no coding was named.
std::string Header(const StaticAnswer& a, const std::string& name) {
    for (const auto& [key, value] : a.headers)
        if (key == name) return value;
    return "";
}

class StaticSiteTest : public testing::Test {
protected:
    void SetUp() override {
        // The clock reading in the name gives each test a folder of its own, so tests running at
        // once do not share files.
        folder_ =
            fs::temp_directory_path() /
            ("fizz-static-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(folder_ / "inner");
        Write("index.html", "<html><head><title>t</title></head></html>");
        // The three copies hold different texts, so the body alone tells which was served. The
        // compressed ones are not really compressed, as only the choice is tested.
        Write("fizzlark.wasm", "raw program");
        Write("fizzlark.wasm.gz", "gz program");
        Write("fizzlark.wasm.br", "br program");
        Write("icon.png", "picture");
        Write("stale.js", "new");
        Write("stale.js.gz", "old");
        // Set an hour back explicitly, since two files written one after the other may carry the
        // same time. Both must exist before this line.
        fs::last_write_time(folder_ / "stale.js.gz",
                            fs::last_write_time(folder_ / "stale.js") - std::chrono::hours(1));
        Write("inner/secret.txt", "not served");
    }
    void TearDown() override { fs::remove_all(folder_); }
    void Write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // its time is read or a site is built.
        std::ofstream(folder_ / name, std::ios::binary) << text;
    }
    fs::path folder_;
};

TEST_F(StaticSiteTest, EachClientGetsTheCodingItTakesWithVaryAndItsOwnTag) {
    const StaticSite site(folder_.string(), false);
    struct Case {
        const char* accept;
        const char* body;
        // Empty means that the answer carries no Content-Encoding, as for the plain file.
        const char* coding;
    } cases[] = {
        {"gzip, deflate, br", "br program", "br"},
        {"gzip", "gz program", "gzip"},
        {"br;q=0, gzip;q=0.5", "gz program", "gzip"},
        {"GZIP;q=0.000, br;q=0", "raw program", ""},
        {"", "raw program", ""},
        {"identity", "raw program", ""},
    };
    std::vector<std::string> tags;
    for (const Case& c : cases) {
        const StaticAnswer a = site.Find("fizzlark.wasm", c.accept, "");
        // A hard stop on any other status, because the body is a pointer that is dereferenced
        // next.
        ASSERT_EQ(a.status, 200) << c.accept;
        EXPECT_EQ(*a.body, c.body) << c.accept;
        EXPECT_EQ(Header(a, "Content-Encoding"), c.coding) << c.accept;
        // Expected for the plain file too: a shared cache must not hand a copy stored for one
        // client to another that accepts different codings.
        EXPECT_EQ(Header(a, "Vary"), "Accept-Encoding") << c.accept;
        EXPECT_EQ(Header(a, "Cache-Control"), "no-cache") << c.accept;
        EXPECT_EQ(a.type, "application/wasm");
        tags.push_back(Header(a, "ETag"));
    }
    // Tags follow the order of the cases: 0 is br, 1 is gzip, 4 and 5 are the plain file.
    // Different bytes need different tags, while equal bytes share one.
    EXPECT_NE(tags[0], tags[1]);
    EXPECT_NE(tags[1], tags[4]);
    EXPECT_EQ(tags[4], tags[5]);
}

TEST_F(StaticSiteTest, AKnownTagIsNotSentAgain) {
    const StaticSite site(folder_.string(), false);
    const std::string tag = Header(site.Find("icon.png", "", ""), "ETag");
    EXPECT_EQ(site.Find("icon.png", "", tag).status, 304);
    // If-None-Match may list several tags, and one match anywhere in the list is enough.
    EXPECT_EQ(site.Find("icon.png", "", "\"other\", " + tag).status, 304);
    // This header is compared weakly, so a W/ prefix, which a proxy may add, makes no difference.
    EXPECT_EQ(site.Find("icon.png", "", "W/" + tag).status, 304);
    EXPECT_EQ(site.Find("icon.png", "", "\"other\"").status, 200);
    // The gzip copy's tag is not the plain file's.
    EXPECT_EQ(site.Find("fizzlark.wasm", "gzip", Header(site.Find("fizzlark.wasm", "", ""), "ETag"))
                  .status,
              200);
}

TEST_F(StaticSiteTest, AStaleCopyIsLeftOutAndNothingOutsideTheFolderIsFound) {
    const StaticSite site(folder_.string(), false);
    const StaticAnswer stale = site.Find("stale.js", "gzip", "");
    // The client accepts gzip, but the .gz is an hour older than its source, so the current plain
    // text is sent with no coding.
    EXPECT_EQ(*stale.body, "new");
    EXPECT_EQ(Header(stale, "Content-Encoding"), "");
    // A compressed copy is not reachable by its own name, only through the plain one, and "%2F" is
    // not decoded into a path that leads upwards.
    for (const char* name : {"inner/secret.txt", "../", "inner", "fizzlark.wasm.gz", "/etc/passwd",
                             "..%2Findex.html", "index.html/"})
        EXPECT_EQ(site.Find(name, "gzip", "").status, 404) << name;
}

TEST_F(StaticSiteTest, ThePageOfASiteWithABoardSaysSo) {
    const std::string meta = "<meta name=\"fizzlark-board\" content=\"/api/v1/\">";
    // The empty name stands for the index page. The temporary site lives until the whole
    // expression is done, so its body can be searched here.
    EXPECT_NE(StaticSite(folder_.string(), true).Find("", "", "").body->find(meta),
              std::string::npos);
    EXPECT_EQ(StaticSite(folder_.string(), false).Find("index.html", "", "").body->find(meta),
              std::string::npos);
    // A missing folder fails when the site is built, not later as a 404 for each request.
    EXPECT_THROW(StaticSite((folder_ / "none").string(), true), std::runtime_error);
}

}  // namespace
