#include "ServerProcess.h"
#include "TempFolder.h"
#include "service/Base64.h"
#include "service/Db.h"

#include "replay/Replay.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

// The server against real replays: recorded by the game's autopilot, played again by the server's
// verifier processes.
using namespace svctest;
using json = nlohmann::json;

namespace {

// The autopilot's run of a level with a vehicle, recorded by the game itself.
std::string record(const std::filesystem::path& dir, int level, int vehicle) {
    auto file = dir / ("l" + std::to_string(level) + "v" + std::to_string(vehicle) + ".replay");
    std::string cmd = std::string(OFFROAD_BINARY) + " --headless --level " + std::to_string(level) +
                      " --vehicle " + std::to_string(vehicle) + " --record " + file.string() +
                      " --data-dir " + dir.string() + " > /dev/null 2>&1";
    // The game's output is thrown away, so its exit status is the only sign of trouble. The test
    // still goes on after a failure, with an empty string if no file was written.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return slurp(file);
}

// A cheater's edit: decoded, changed, and written back with a correct checksum.
template <class Edit> std::string edited(const std::string& bytes, Edit edit) {
    auto d = replay::decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_TRUE(d.replay) << d.error;
    edit(*d.replay);
    auto out = replay::encode(*d.replay);
    return {out.begin(), out.end()};
}

// ASSERT macros work only in functions returning void, so a failed sign-up is noted with EXPECT
// and gives an empty token.
std::string signUp(httplib::Client& http, const std::string& name) {
    auto r = http.Post("/v1/accounts", json{{"name", name}}.dump(), "application/json");
    EXPECT_TRUE(r);
    EXPECT_EQ(r ? r->status : 0, 201);
    return r ? json::parse(r->body).value("token", "") : "";
}

httplib::Result submit(httplib::Client& http, const std::string& token, const std::string& bytes) {
    return http.Post("/v1/scores", {{"Authorization", "Bearer " + token}},
                     json{{"replay", svc::toBase64(bytes)}}.dump(), "application/json");
}

} // namespace

TEST(ServerReplays, RanksTheTimeItComputesAndRefusesEveryTamperedReplay) {
    TempFolder folder("replays-tamper");
    const auto& dir = folder.path();
    std::string run = record(dir, 1, 0);
    ASSERT_FALSE(run.empty());
    auto recorded = replay::decode(std::span(reinterpret_cast<const std::uint8_t*>(run.data()), run.size()));
    ASSERT_TRUE(recorded.replay);

    ServerProcess server({"--data-dir", (dir / "server").string(), "--workers", "2", "--accept-autopilot"});
    ASSERT_GT(server.port(), 0);
    auto http = server.client();
    std::string token = signUp(http, "tester");

    std::string flipped = run;
    flipped[flipped.size() / 2] ^= 0x10;
    const std::pair<const char*, std::string> cheats[] = {
        {"a flipped byte", flipped},
        {"one changed input", edited(run,
                                     [](replay::Replay& r) {
                                         // Steering flipped over two frames: longer than one physics step,
                                         // so at least one step drives with it.
                                         for (std::size_t i = r.frames.size() / 3;
                                              i < r.frames.size() / 3 + 2; ++i) {
                                             auto& f = r.frames[i].input;
                                             f.steer = std::int8_t(f.steer > 0 ? -127 : 127);
                                         }
                                     })},
        {"a changed finish time", edited(run, [](replay::Replay& r) { r.outcome.finishMs -= 2000; })},
        {"another level", edited(run, [](replay::Replay& r) { r.level = 2; })},
        {"another content", edited(run, [](replay::Replay& r) { r.contentHash ^= 1; })},
        {"another simulation", edited(run, [](replay::Replay& r) { r.simVersion += 1; })},
    };
    for (auto& [what, bytes] : cheats) {
        auto r = submit(http, token, bytes);
        ASSERT_TRUE(r) << what;
        EXPECT_EQ(r->status, 422) << what << ": " << r->body;
    }

    auto ok = submit(http, token, run);
    ASSERT_TRUE(ok);
    ASSERT_EQ(ok->status, 200) << ok->body;
    EXPECT_EQ(json::parse(ok->body)["time_ms"], recorded.replay->outcome.finishMs);
    auto board = http.Get("/v1/boards/1");
    ASSERT_TRUE(board);
    auto top = json::parse(board->body)["top"];
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0]["name"], "tester");
    EXPECT_EQ(top[0]["time_ms"], recorded.replay->outcome.finishMs);
}

TEST(ServerReplays, TheAutopilotsRunsAreRefusedUnlessAllowed) {
    TempFolder folder("replays-autopilot");
    const auto& dir = folder.path();
    std::string run = record(dir, 2, 0);
    ServerProcess server({"--data-dir", (dir / "server").string(), "--workers", "1"});
    auto http = server.client();
    std::string token = signUp(http, "tester");
    auto r = submit(http, token, run);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 422);
    EXPECT_NE(r->body.find("autopilot"), std::string::npos) << r->body;
}

TEST(ServerReplays, KilledInABurstItLosesNoSubmissionItAccepted) {
    TempFolder folder("replays-kill");
    const auto& dir = folder.path();
    std::vector<std::string> runs;
    for (int level : {1, 2})
        for (int vehicle = 0; vehicle < 5; ++vehicle)
            runs.push_back(record(dir, level, vehicle));
    auto data = (dir / "server").string();

    std::set<std::size_t> accepted;
    std::vector<std::string> tokens;
    {
        ServerProcess server(
            {"--data-dir", data, "--workers", "4", "--accept-autopilot", "--submit-rate", "1000"});
        ASSERT_GT(server.port(), 0);
        auto http = server.client();
        for (int i = 0; i < 5; ++i)
            tokens.push_back(signUp(http, "driver" + std::to_string(i)));
        std::mutex m;
        std::vector<std::thread> senders;
        for (std::size_t i = 0; i < runs.size(); ++i)
            senders.emplace_back([&, i] {
                auto c = server.client();
                auto r = submit(c, tokens[i % tokens.size()], runs[i]);
                if (r && r->status == 200) {
                    std::lock_guard lock(m);
                    accepted.insert(i);
                }
            });
        // Kill it once some answers are out and others are still being played.
        for (int wait = 0; wait < 6000; ++wait) { // up to a minute on a loaded machine
            {
                std::lock_guard lock(m);
                if (accepted.size() >= 3) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        server.kill(SIGKILL);
        for (auto& t : senders)
            t.join();
    }
    ASSERT_GE(accepted.size(), 3u);
    // What it kept before it died, answered or not.
    const std::string file = (dir / "server" / "service.db").string();
    const std::int64_t kept =
        svc::asInt(svc::openSqlite(file)->query("SELECT COUNT(*) FROM submissions")[0][0]);
    EXPECT_GE(kept, std::int64_t(accepted.size()));

    ServerProcess again({"--data-dir", data, "--workers", "1", "--accept-autopilot", "--submit-rate", "1000",
                         "--lease", "1"});
    auto http = again.client();
    // Played by the new process without being sent again, those cut short by the kill too.
    auto unsettled = [&] {
        return svc::asInt(svc::openSqlite(file)->query(
            "SELECT COUNT(*) FROM submissions WHERE state <> 'done' OR status <> 200")[0][0]);
    };
    for (int wait = 0; wait < 30000 && unsettled() > 0; ++wait) // up to five minutes on a loaded machine
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(unsettled(), 0);
    EXPECT_EQ(svc::asInt(svc::openSqlite(file)->query("SELECT COUNT(*) FROM runs")[0][0]), kept);
    for (std::size_t i : accepted) {
        auto r = submit(http, tokens[i % tokens.size()], runs[i]);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << r->body;
        EXPECT_TRUE(json::parse(r->body).value("duplicate", false)) << "run " << i << " was lost";
    }
}
