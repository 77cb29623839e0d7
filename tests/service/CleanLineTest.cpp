// "Clean line" from verified replays: the verifier measures how far a run drove with a wheel off the
// road while it plays the inputs, and both the server and the service inside the game unlock the
// achievement only for a won run that never did.
#include "../replay/ReplayTestSupport.h"
#include "ServerProcess.h"
#include "service/Base64.h"

#include "platform/vehicle/VehicleController.h"
#include "play/ChekpointHandler.h"
#include "play/ResetToCheckpoint.h"
#include "replay/Verify.h"
#include "server/GameRules.h"
#include "server/VerifyPool.h"
#include "service/Service.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#ifdef OFFROAD_BINARY
using json = nlohmann::json;

namespace {

std::string bytesOf(const replay::Replay& r) {
    auto b = replay::encode(r);
    return {b.begin(), b.end()};
}

// Level 1 driven by the autopilot; with `swerve`, the player takes the wheel for `frames` frames just
// after checkpoint `afterCheckpoint` and steers hard right, onto the grass, then puts the vehicle back
// on the route (the finish counts only after every gate) and hands back to the autopilot.
replay::Replay levelOne(bool swerve, int afterCheckpoint = 3, int frames = 90) {
    int from = -1;
    auto rec = replaytest::recordAutopilot(1, 0, 0, [&](eng::Engine& e, int frame) {
        auto* car = e.first<eng::VehicleController>();
        auto* route = e.first<ChekpointHandler>();
        if (!swerve || !car || !route) return;
        if (from < 0 && route->passes == afterCheckpoint) from = frame;
        if (from < 0 || frame > from + frames) return;
        e.input().vehicle() = {1.0f, 1.0f, 0.0f, false};
        car->autopilot = false;
        if (frame < from + frames) return;
        // Back on the route at the gate just passed, for the autopilot to drive on from.
        if (auto* reset = e.first<ResetToCheckpoint>()) reset->ResetVehicle();
        car->autopilot = true;
    });
    return rec.replay;
}

bool cleanLineOf(const json& achievements) {
    for (const json& a : achievements["achievements"])
        if (a["code"] == "road_only") return a["unlocked"].get<bool>();
    ADD_FAILURE() << "no clean line achievement in " << achievements.dump();
    return false;
}

// A games service to submit to: the server program, or the service the game runs on this device.
struct Backend {
    virtual ~Backend() = default;
    virtual int post(const std::string& path, const json& body, const std::string& token, json& answer) = 0;
    virtual json get(const std::string& path, const std::string& token) = 0;
};

struct ServerBackend : Backend {
    svctest::ServerProcess server;
    httplib::Client http;
    explicit ServerBackend(const std::filesystem::path& dir)
        : server({"--data-dir", dir.string(), "--workers", "1", "--accept-autopilot"}),
          http(server.client()) {}
    int post(const std::string& path, const json& body, const std::string& token, json& answer) override {
        httplib::Headers h;
        if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
        auto r = http.Post(path, h, body.dump(), "application/json");
        if (!r) return 0;
        answer = json::parse(r->body, nullptr, false);
        return r->status;
    }
    json get(const std::string& path, const std::string& token) override {
        auto r = http.Get(path, {{"Authorization", "Bearer " + token}});
        return r ? json::parse(r->body, nullptr, false) : json();
    }
};

// As the game's offline mode builds it: the game's rules, replays played by `offroad --verify-worker`.
struct DeviceBackend : Backend {
    server::VerifyPool pool{{OFFROAD_BINARY, "--verify-worker", "--accept-autopilot"}, 1, 300.0, 16};
    svc::Service service;
    static svc::ServiceConfig config() {
        svc::ServiceConfig c;
        c.hashing = {1, 8192};
        c.rules = server::gameRules();
        return c;
    }
    explicit DeviceBackend(const std::filesystem::path& dir)
        : service([file = (dir / "service.db").string()] { return svc::openSqlite(file); }, pool, config()) {}
    int post(const std::string& path, const json& body, const std::string& token, json& answer) override {
        auto r = service.handle({"POST", path, {}, body.dump(), token, "127.0.0.1"});
        answer = json::parse(r.body, nullptr, false);
        return r.status;
    }
    json get(const std::string& path, const std::string& token) override {
        return json::parse(service.handle({"GET", path, {}, "", token, "127.0.0.1"}).body, nullptr, false);
    }
};

} // namespace

TEST(CleanLine, UnlockedByAWinThatStaysOnTheRoadAndNotByOneThatLeavesIt) {
    setenv("OFFROAD_TOKEN_HASH_OPS", "1", 1);
    setenv("OFFROAD_TOKEN_HASH_MEM", "8192", 1);
    server::acceptAutopilot = true; // the runs are the autopilot's, as on this device
    struct Run {
        const char* what;
        replay::Replay replay;
        bool clean;
    };
    const Run runs[] = {{"the autopilot's line", levelOne(false), true},
                        {"a swerve onto the grass", levelOne(true), false}};
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        ASSERT_TRUE(run.replay.outcome.won()) << replay::describe(run.replay.outcome);
        // Measured by playing, and not kept in the file: what the verifier finds is its own.
        const std::string bytes = bytesOf(run.replay);
        auto file =
            replay::decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        ASSERT_TRUE(file.replay);
        EXPECT_EQ(file.replay->outcome.offRoadMm, 0u);
        svc::Verdict v = server::verifyWithGame(bytes);
        ASSERT_EQ(v.kind, svc::Verdict::Kind::Reproduced) << v.reason;
        EXPECT_EQ(v.outcome.leftRoad, !run.clean);
        EXPECT_EQ(run.replay.outcome.offRoadMm == 0, run.clean) << replay::describe(run.replay.outcome);
    }

    const auto dir = std::filesystem::temp_directory_path() / ("clean_line_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (const char* where : {"server", "device"}) {
        SCOPED_TRACE(where);
        std::filesystem::create_directories(dir / where);
        std::unique_ptr<Backend> b;
        if (std::string(where) == "server")
            b = std::make_unique<ServerBackend>(dir / where);
        else
            b = std::make_unique<DeviceBackend>(dir / where);
        json answer;
        ASSERT_EQ(b->post("/v1/accounts", {{"name", "swerver"}}, "", answer), 201) << answer.dump();
        const std::string token = answer.value("token", "");
        // The swerve first: a win, ranked, yet no clean line; then the clean one unlocks it.
        ASSERT_EQ(b->post("/v1/scores", {{"replay", svc::toBase64(bytesOf(runs[1].replay))}}, token, answer),
                  200)
            << answer.dump();
        EXPECT_FALSE(cleanLineOf(b->get("/v1/achievements", token)));
        ASSERT_EQ(b->post("/v1/scores", {{"replay", svc::toBase64(bytesOf(runs[0].replay))}}, token, answer),
                  200)
            << answer.dump();
        EXPECT_TRUE(cleanLineOf(b->get("/v1/achievements", token)));
    }
    server::acceptAutopilot = false;
    std::filesystem::remove_all(dir);
}
#endif
