// The public site as a browser or a proxy meets it: plain HTML under a strict policy, caching a proxy
// may follow, every row linking to its player and to the very file the service verified, and
// players' text shown as text.
#include "../service/ServerProcess.h"
#include "service/Base64.h"

#include "service/Db.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>

using namespace svctest;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path;
    explicit TempDir(const std::string& name)
        : path(fs::temp_directory_path() / ("web_" + std::to_string(::getpid()) + "_" + name)) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

// The autopilot's run of a level, recorded by the game itself.
std::string recorded(const fs::path& dir, int level, int vehicle) {
    auto file = dir / ("l" + std::to_string(level) + "v" + std::to_string(vehicle) + ".orr");
    std::string cmd = std::string(OFFROAD_BINARY) + " --headless --level " + std::to_string(level) +
                      " --vehicle " + std::to_string(vehicle) + " --record " + file.string() +
                      " --data-dir " + (dir / "game").string() + " > /dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return slurp(file);
}

// A player with a verified run on the server; returns the player's number.
std::int64_t playerWithRun(httplib::Client& http, const std::string& name, const std::string& replay,
                           const std::function<void(std::int64_t)>& beforeTheRun = {}) {
    auto made = http.Post("/v1/accounts", json{{"name", name}}.dump(), "application/json");
    EXPECT_TRUE(made && made->status == 201);
    if (!made || made->status != 201) return 0;
    auto account = json::parse(made->body);
    const std::int64_t player = account["player"];
    if (beforeTheRun) beforeTheRun(player);
    auto sent = http.Post("/v1/scores", {{"Authorization", "Bearer " + account["token"].get<std::string>()}},
                          json{{"replay", svc::toBase64(replay)}}.dump(), "application/json");
    EXPECT_TRUE(sent);
    EXPECT_EQ(sent ? sent->status : 0, 200) << (sent ? sent->body : "");
    return player;
}

// A query value with every byte but letters and digits escaped.
std::string percent(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        out += std::isalnum(c) ? std::string(1, char(c)) : hex;
    }
    return out;
}

struct Site {
    TempDir dir;
    ServerProcess server;
    httplib::Client http;
    explicit Site(const std::string& name)
        : dir(name), server({"--data-dir", (dir.path / "server").string(), "--workers", "1",
                             "--accept-autopilot", "--address-rate", "100000"}),
          http(server.client()) {}
};

} // namespace

TEST(WebSite, EveryPageIsPlainHtmlUnderAStrictPolicyAndABoardMayBeCachedAFewSeconds) {
    Site site("policy");
    ASSERT_GT(site.server.port(), 0);
    playerWithRun(site.http, "Ridge Pilot", recorded(site.dir.path, 1, 0));
    const std::string policy =
        "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
        "connect-src 'self'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'";
    struct Case {
        std::string path;
        int status;
        std::string type;  // the start of Content-Type
        std::string cache; // the start of Cache-Control
    } cases[] = {
        {"/", 200, "text/html; charset=utf-8", "public, max-age=5"},
        {"/boards/1", 200, "text/html; charset=utf-8", "public, max-age=5"},
        {"/boards/total?period=week", 200, "text/html; charset=utf-8", "public, max-age=5"},
        {"/boards/29?period=season", 200, "text/html; charset=utf-8", "public, max-age=5"},
        {"/boards/1?period=today", 200, "text/html; charset=utf-8", "public, max-age=5"},
        {"/players/1", 200, "text/html; charset=utf-8", "public, max-age=5"},
        {"/players?name=ridge", 200, "text/html; charset=utf-8", "public, max-age=5"},
        {"/players", 200, "text/html; charset=utf-8", "public, max-age=5"},
        {"/boards/0", 404, "text/html; charset=utf-8", "public, max-age=5"},
        {"/boards/30", 404, "text/html; charset=utf-8", "public, max-age=5"},
        {"/boards/01", 404, "text/html; charset=utf-8", "public, max-age=5"},
        {"/boards/1?period=year", 400, "text/html; charset=utf-8", "public, max-age=5"},
        {"/players/2", 404, "text/html; charset=utf-8", "public, max-age=5"},
        {"/players/x1", 404, "text/html; charset=utf-8", "public, max-age=5"},
        {"/players/99999999999999999999", 404, "text/html; charset=utf-8", "public, max-age=5"},
        {"/runs/999.orr", 404, "text/html; charset=utf-8", "public, max-age=5"},
        {"/site/site.css?v=1", 200, "text/css; charset=utf-8", "public, max-age=31536000, immutable"},
        {"/site/refresh.js", 200, "text/javascript; charset=utf-8", "public, max-age=3600"},
        {"/site/coin.svg", 200, "image/svg+xml", "public, max-age=3600"},
        {"/site/medal-gold.svg", 200, "image/svg+xml", "public, max-age=3600"},
        {"/site/../main.cpp", 404, "", ""},
        {"/site/nothing.css", 404, "text/html; charset=utf-8", "public, max-age=5"},
    };
    const std::regex inlineScript(R"(<script(?![^>]*\bsrc=)[^>]*>)"), styleAttribute(R"(\sstyle\s*=)"),
        handler(R"(\son[a-z]+\s*=)"), elsewhere(R"((src|href|action)=\"(?!/)[^\"]*\")");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto r = site.http.Get(c.path);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        if (c.type.empty()) continue; // not the site's: the API's answer
        EXPECT_EQ(r->get_header_value("Content-Type"), c.type);
        EXPECT_EQ(r->get_header_value("Cache-Control"), c.cache);
        EXPECT_EQ(r->get_header_value("Content-Security-Policy"), policy);
        EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff");
        if (c.type.rfind("text/html", 0) != 0) continue;
        // Nothing that the policy would have to stop: no inline script, style or handlers, and every
        // address the site's own.
        EXPECT_FALSE(std::regex_search(r->body, inlineScript));
        EXPECT_FALSE(std::regex_search(r->body, styleAttribute));
        EXPECT_FALSE(std::regex_search(r->body, handler));
        std::smatch m;
        EXPECT_FALSE(std::regex_search(r->body, m, elsewhere)) << m.str();
    }
    // A page not changed since it was fetched is a 304 with no body; a changed one is sent again.
    auto first = site.http.Get("/boards/1");
    ASSERT_TRUE(first);
    const std::string tag = first->get_header_value("ETag");
    ASSERT_FALSE(tag.empty());
    auto again = site.http.Get("/boards/1", {{"If-None-Match", tag}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    EXPECT_TRUE(again->body.empty());
    playerWithRun(site.http, "Hill Climber", recorded(site.dir.path, 1, 1));
    auto changed = site.http.Get("/boards/1", {{"If-None-Match", tag}});
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->status, 200);
    EXPECT_NE(changed->body.find("Hill Climber"), std::string::npos);
}

TEST(WebSite, EveryRowLinksToItsPlayerAndToTheReplayFileTheServiceVerified) {
    Site site("rows");
    ASSERT_GT(site.server.port(), 0);
    const std::string file = recorded(site.dir.path, 1, 0);
    ASSERT_FALSE(file.empty());
    const std::int64_t player = playerWithRun(site.http, "Ridge Pilot", file);
    const std::string playerLink = "<a href=\"/players/" + std::to_string(player) + "\">Ridge Pilot</a>";

    auto board = site.http.Get("/boards/1");
    ASSERT_TRUE(board);
    ASSERT_EQ(board->status, 200);
    EXPECT_NE(board->body.find(playerLink), std::string::npos) << board->body;
    std::smatch run;
    ASSERT_TRUE(std::regex_search(board->body, run, std::regex(R"re(href="(/runs/[0-9]+\.orr)")re")))
        << board->body;
    auto replay = site.http.Get(run[1].str());
    ASSERT_TRUE(replay);
    EXPECT_EQ(replay->status, 200);
    EXPECT_EQ(replay->get_header_value("Content-Type"), "application/octet-stream");
    EXPECT_EQ(
        replay->get_header_value("Content-Disposition").rfind("attachment; filename=\"offroad-L01-run", 0),
        0u);
    EXPECT_TRUE(replay->body == file) << "the file served is not the file submitted";

    // The player's page: the rank and time on the level, the same file, the achievement it unlocked.
    auto page = site.http.Get("/players/" + std::to_string(player));
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<h1>Ridge Pilot</h1>"), std::string::npos);
    EXPECT_NE(page->body.find(">Level 1</a></td><td class=\"rank\">1 of 1</td>"), std::string::npos)
        << page->body;
    EXPECT_NE(page->body.find("href=\"" + run[1].str() + "\""), std::string::npos);
    EXPECT_NE(page->body.find(">Level 2</a></td><td class=\"rank none\">"), std::string::npos);
    EXPECT_NE(page->body.find("<li class=\"unlocked\"><p class=\"title\"><img class=\"icon\""),
              std::string::npos);
    EXPECT_NE(page->body.find("First finish"), std::string::npos);

    // The total board links to the player, and the search finds them however the name is written.
    auto total = site.http.Get("/boards/total");
    ASSERT_TRUE(total);
    EXPECT_NE(total->body.find(playerLink), std::string::npos);
    for (const char* text : {"ridge", "R1DGE P", "Ridge Pilot"}) {
        auto found = site.http.Get("/players?name=" + percent(text));
        ASSERT_TRUE(found);
        EXPECT_NE(found->body.find(playerLink), std::string::npos) << text;
    }
    auto none = site.http.Get("/players?name=gravel");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->body.find(playerLink), std::string::npos);
}

TEST(WebSite, NamesAndSearchesFullOfMarkupAreShownAsText) {
    Site site("markup");
    ASSERT_GT(site.server.port(), 0);
    // Names the service accepts hold no markup; one that got into the database some other way is
    // still only text on a page.
    const std::string name = "<script>alert(1)</script><img src=x onerror=alert(2)>\"'&amp;";
    const std::string shown =
        "&lt;script&gt;alert(1)&lt;/script&gt;&lt;img src=x onerror=alert(2)&gt;&quot;&#39;&amp;amp;";
    const fs::path db = site.dir.path / "server" / "service.db";
    const std::int64_t player =
        playerWithRun(site.http, "Plain Name", recorded(site.dir.path, 2, 0), [&](std::int64_t id) {
            svc::openSqlite(db.string())->exec("UPDATE players SET name = ? WHERE id = ?", {name, id});
        });
    for (const std::string& path : {std::string("/boards/2"), std::string("/boards/total"),
                                    "/players/" + std::to_string(player), "/players?name=" + percent(name)}) {
        SCOPED_TRACE(path);
        auto r = site.http.Get(path);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_NE(r->body.find(shown), std::string::npos) << r->body;
        EXPECT_EQ(r->body.find("<script>alert"), std::string::npos);
        EXPECT_EQ(r->body.find("<img src=x"), std::string::npos);
    }
}

TEST(WebSite, AnAddressOverItsRateIsAskedToWaitWhileTheSitesOwnFilesStillLoad) {
    TempDir dir("rate");
    ServerProcess server(
        {"--data-dir", (dir.path / "server").string(), "--workers", "1", "--address-rate", "1"});
    ASSERT_GT(server.port(), 0);
    auto http = server.client();
    int refused = 0;
    for (int i = 0; i < 20; ++i) {
        auto page = http.Get("/boards/1");
        ASSERT_TRUE(page);
        if (page->status != 429) continue;
        ++refused;
        EXPECT_EQ(page->get_header_value("Retry-After"), "1");
        EXPECT_EQ(page->get_header_value("Cache-Control"), "no-store");
        EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    }
    EXPECT_GE(refused, 10); // a burst of four, then one a second
    auto style = http.Get("/site/site.css");
    ASSERT_TRUE(style);
    EXPECT_EQ(style->status, 200);
}
