// Racing a run picked from a level's board: the service's copy of the run is the very run recorded,
// it drives as recorded, and a download that is not that run is refused before it is raced.
#include "replay/BoardGhost.h"
#include "../service/ServerProcess.h"
#include "../service/TempFolder.h"
#include "content/Scenes.h"
#include "online/OnlineClient.h"
#include "online/Transport.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Ui.h"
#include "progress/CurrentLevel.h"
#include "progress/Keys.h"
#include "replay/GhostCar.h"
#include "replay/RecordedGame.h"
#include "replay/ReplayLibrary.h"
#include "replay/Verify.h"
#include "server/GameRules.h"
#include "service/Base64.h"
#include "service/Service.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using json = nlohmann::json;

namespace {

std::string record(const std::filesystem::path& dir, int level, int vehicle = 0) {
    auto file = dir / ("l" + std::to_string(level) + "v" + std::to_string(vehicle) + ".replay");
    std::string cmd = std::string(OFFROAD_BINARY) + " --headless --level " + std::to_string(level) +
                      " --vehicle " + std::to_string(vehicle) + " --record " + file.string() +
                      " --data-dir " + (dir / ("game" + std::to_string(vehicle))).string() +
                      " > /dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return svctest::slurp(file);
}

// The game's own check of a run, in this process; the autopilot's runs rank here like a player's.
struct GameVerifier : svc::Verifier {
    GameVerifier() { server::acceptAutopilot = true; }
    svc::Verdict verify(std::string_view replay) override { return server::verifyWithGame(replay); }
    std::string identify(std::string_view replay) override { return server::runKeyOf(replay); }
};

svc::ServiceConfig cheapTokens() {
    svc::ServiceConfig config;
    config.rules = server::gameRules();
    config.hashing = {1, 8192};
    return config;
}

} // namespace

TEST(BoardGhost, TheRunDownloadedFromTheBoardDrivesAsRecordedAndATamperedOneIsRefused) {
    svctest::TempFolder folder("board-ghost");
    const std::string mine = record(folder.path(), 1), other = record(folder.path(), 2);
    svctest::ServerProcess server(
        {"--data-dir", (folder.path() / "server").string(), "--workers", "1", "--accept-autopilot"});
    ASSERT_GT(server.port(), 0);
    auto http = server.client();
    auto account = http.Post("/v1/accounts", json{{"name", "Leader"}}.dump(), "application/json");
    ASSERT_TRUE(account && account->status == 201);
    const std::string token = json::parse(account->body)["token"];
    auto sent = http.Post("/v1/scores", {{"Authorization", "Bearer " + token}},
                          json{{"replay", svc::toBase64(mine)}}.dump(), "application/json");
    ASSERT_TRUE(sent && sent->status == 200) << (sent ? sent->body : "");

    // The leader's row names its run; the service hands out that run's file.
    auto board = http.Get("/v1/boards/1");
    ASSERT_TRUE(board && board->status == 200);
    const json row = json::parse(board->body)["top"][0];
    ASSERT_TRUE(row.contains("run")) << row;
    const std::int64_t timeMs = row["time_ms"];
    auto got = http.Get("/v1/runs/" + std::to_string(row["run"].get<std::int64_t>()));
    ASSERT_TRUE(got && got->status == 200);
    const std::string bytes =
        svc::fromBase64(json::parse(got->body)["replay"].get<std::string>()).value_or("");
    EXPECT_EQ(bytes, mine) << "the very file verified";
    EXPECT_EQ(http.Get("/v1/runs/999999")->status, 404);

    const std::uint64_t hash =
        replay::decode(std::span(reinterpret_cast<const std::uint8_t*>(mine.data()), mine.size()))
            .replay->contentHash;
    std::string why;
    auto ghost = boardghost::check(bytes, 1, timeMs, hash, why);
    ASSERT_TRUE(ghost) << why;
    const replay::VerifyResult drove = replay::verifyReplay(*ghost);
    EXPECT_TRUE(drove.reproduced()) << drove.reason;
    EXPECT_EQ(std::int64_t(drove.outcome.finishMs), timeMs);

    std::string flipped = bytes;
    flipped[flipped.size() / 2] ^= 0x20;
    const struct {
        const char* what;
        std::string bytes;
        int level;
        std::int64_t timeMs;
        std::uint64_t hash;
    } refused[] = {
        {"a byte changed on the way", flipped, 1, timeMs, hash},
        {"cut short", bytes.substr(0, bytes.size() - 100), 1, timeMs, hash},
        {"another level's run", other, 1, timeMs, hash},
        {"another time than the board's", bytes, 1, timeMs + 1, hash},
        {"for other content", bytes, 1, timeMs, hash ^ 1},
        {"not a replay at all", "{\"error\":\"no\"}", 1, timeMs, hash},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        std::string line;
        EXPECT_FALSE(boardghost::check(c.bytes, c.level, c.timeMs, c.hash, line));
        EXPECT_FALSE(line.empty());
    }
}

TEST(BoardGhost, TheCompletePanelSaysHowFarAheadOrBehindTheGhost) {
    boardghost::Picked ghost;
    ghost.name = "Ana";
    ghost.run.outcome.finishMs = 61'000;
    const struct {
        std::int64_t playerMs;
        const char* said;
    } cases[] = {
        {60'160, "0.840 s ahead of Ana's ghost"},
        {62'200, "1.200 s behind Ana's ghost"},
        {61'000, "Level with Ana's ghost"},
        {61'001, "0.001 s behind Ana's ghost"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(boardghost::comparison(c.playerMs, ghost), c.said) << c.playerMs;
}

// The leaderboard's rows race their runs: the row pressed (the leader, or one around the player's own)
// has its run fetched, checked and its level started with that run's ghost; a copy kept from before
// that was tampered with is refused (the level does not start) and fetched again the next time.
TEST(BoardGhost, ARowPickedOnTheLeaderboardStartsItsLevelWithThatRunsGhost) {
    svctest::TempFolder folder("board-ghost-pick");
    const std::string ana = record(folder.path(), 1), ben = record(folder.path(), 1, 1);
    const std::filesystem::path db = folder.path() / "service.db";
    std::int64_t anasRun = 0;
    std::string bensToken;
    {
        GameVerifier verifier;
        const std::string file = db.string();
        svc::Service service([file] { return svc::openSqlite(file); }, verifier, cheapTokens());
        for (const auto& [name, run] : {std::pair{"Ana", &ana}, std::pair{"Ben", &ben}}) {
            auto made = service.handle({"POST", "/v1/accounts", {}, json{{"name", name}}.dump(), "", "t"});
            ASSERT_EQ(made.status, 201) << made.body;
            const std::string token = json::parse(made.body)["token"];
            auto sent = service.handle(
                {"POST", "/v1/scores", {}, json{{"replay", svc::toBase64(*run)}}.dump(), token, "t"});
            ASSERT_EQ(sent.status, 200) << sent.body;
            if (std::string(name) == "Ben") bensToken = token;
        }
        const json board = json::parse(service.handle({"GET", "/v1/boards/1", {}, "", "", "t"}).body);
        for (const json& row : board["top"])
            if (row["name"] == "Ana") anasRun = row.value("run", std::int64_t(0));
        ASSERT_GT(anasRun, 0) << board;
    }

    // Ben plays on this device, signed in to its service.
    eng::Engine engine;
    engine.prefs().setString(keys::OnlineToken, bensToken);
    engine.prefs().setString(keys::OnlineTokenFor, "");
    engine.prefs().setString(keys::OnlineName, "Ben");
    replay::registerRecordedGame(engine);
    const std::filesystem::path replays = folder.path() / "replays";
    ReplayLibrary::install(engine, replays);
    OnlineClient::install(engine, "", [db] {
        return online::localTransport(db, server::gameRules(),
                                      [] { return std::make_unique<GameVerifier>(); });
    });
    boardghost::install();
    auto until = [&](auto done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            engine.runFrames(1);
        return done();
    };
    auto text = [&](const std::string& name) {
        eng::SceneObject* o = engine.findObject(name);
        eng::Text* t = o ? o->getComponent<eng::Text>() : nullptr;
        return t ? t->text : std::string();
    };
    auto openBoard = [&] {
        engine.loadSceneNow(content::MainMenuScene);
        ASSERT_TRUE(until([&] { return OnlineClient::find(engine)->signedIn(); }));
        ASSERT_TRUE(eng::pressButton(engine, "LeaderboardButton"));
        ASSERT_TRUE(until([&] { return text("AroundRow1Name") != ""; })) << text("LeaderboardStatus");
    };

    // A copy of Ana's run kept from before, one byte changed since.
    const std::filesystem::path kept = boardghost::cacheFile(replays, anasRun);
    std::filesystem::create_directories(replays);
    std::string tampered = ana;
    tampered[tampered.size() / 2] ^= 0x20;
    std::ofstream(kept, std::ios::binary) << tampered;
    openBoard();
    ASSERT_EQ(text("TopRow0Name"), text("AroundRow0Name"));
    const int anasRow = text("TopRow0Name") == "Ana" ? 0 : 1;
    ASSERT_TRUE(eng::pressButton(engine, "TopRow" + std::to_string(anasRow) + "Pick"));
    ASSERT_TRUE(until([&] { return text("LeaderboardStatus") == "That ghost cannot be raced"; }))
        << text("LeaderboardStatus");
    EXPECT_EQ(engine.activeScene().name(), content::MainMenuScene);
    EXPECT_FALSE(std::filesystem::exists(kept)) << "the bad copy is not kept";

    const struct {
        const char* what;
        std::string row;
    } picks[] = {
        {"the leader", "TopRow0"},
        {"Ana's row among the ones around Ben", "AroundRow" + std::to_string(anasRow)},
        {"Ben's own row around him", "AroundRow" + std::to_string(1 - anasRow)},
    };
    for (const auto& pick : picks) {
        SCOPED_TRACE(pick.what);
        openBoard();
        const std::string whose = text(pick.row + "Name");
        ASSERT_TRUE(eng::pressButton(engine, pick.row + "Pick"));
        ASSERT_TRUE(until([&] {
            auto* ghost = engine.first<GhostCar>();
            return ghost && ghost->driving();
        })) << text("LeaderboardStatus");
        EXPECT_EQ(currentlevel::get(), 1);
        const GhostCar& ghost = *engine.first<GhostCar>();
        ASSERT_TRUE(ghost.raced());
        EXPECT_EQ(ghost.raced()->name, whose);
        EXPECT_EQ(ghost.raced()->run.vehicle, whose == "Ana" ? 0 : 1);
        if (whose == "Ana") {
            EXPECT_EQ(ghost.raced()->id, anasRun);
        }
    }
    EXPECT_EQ(svctest::slurp(kept), ana) << "the download is kept for the next race";
    engine.shutdown();
}
