// Racing a run picked from a level's board: the service's copy of the run is the very run recorded,
// it drives as recorded, and a download that is not that run is refused before it is raced.
#include "replay/BoardGhost.h"
#include "../service/ServerProcess.h"
#include "../service/TempFolder.h"
#include "replay/Verify.h"
#include "service/Base64.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using json = nlohmann::json;

namespace {

std::string record(const std::filesystem::path& dir, int level) {
    auto file = dir / ("l" + std::to_string(level) + ".replay");
    std::string cmd = std::string(OFFROAD_BINARY) + " --headless --level " + std::to_string(level) +
                      " --record " + file.string() + " --data-dir " + (dir / "game").string() +
                      " > /dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return svctest::slurp(file);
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
