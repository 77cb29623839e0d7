// The online client against the service in-process and over HTTP: signing in, the store's queue of
// waiting submissions, and answers handed to the main thread.
#include "online/OnlineClient.h"
#include "../play/TestScenes.h"
#include "../service/ServerProcess.h"
#include "../service/ServiceFixture.h"
#include "content/Scenes.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "progress/Keys.h"
#include "replay/RecordedGame.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

struct Dir {
    fs::path path;
    explicit Dir(const std::string& name)
        : path(fs::temp_directory_path() / ("online_" + std::to_string(::getpid()) + "_" + name)) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Dir() { fs::remove_all(path); }
};

// A game engine with its store in `dir` and an online client for `server` (or the service in-process on
// `dir`, with replays of the fake text form).
struct Game {
    eng::Log log;
    std::unique_ptr<eng::Engine> engine;
    OnlineClient* client = nullptr;
    std::vector<OnlineClient::Submitted> answers;

    Game(const fs::path& dir, const std::string& server) {
        setenv("OFFROAD_TOKEN_HASH_OPS", "1", 1);
        setenv("OFFROAD_TOKEN_HASH_MEM", "8192", 1);
        eng::EngineConfig config;
        config.prefs = eng::PrefsStore::open(dir / "prefs.db", log);
        engine = std::make_unique<eng::Engine>(std::move(config));
        auto local = [file = dir / "service.db"] {
            return online::localTransport(file, svctest::testRules(),
                                          [] { return std::make_unique<svctest::FakeVerifier>(); });
        };
        client = &OnlineClient::install(*engine, server, local);
        client->onSubmitted = [this](const OnlineClient::Submitted& s) { answers.push_back(s); };
    }
    ~Game() { engine->shutdown(); }

    // Frames until the client is idle: its answers arrive between frames.
    bool settle(double seconds = 30) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            engine->frame(1.0f / 60.0f);
            if (!client->busy()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }
    OnlineClient::Board board(const std::string& which, const std::string& period = "all") {
        OnlineClient::Board out;
        client->fetchBoard(which, period, [&](const OnlineClient::Board& b) { out = b; });
        settle();
        return out;
    }
};

} // namespace

TEST(OnlineClient, OnThisDeviceAFirstSignInTakesTheChosenNameAndALaterStartKeepsTheAccount) {
    Dir dir("device");
    std::int64_t player = 0;
    {
        Game g(dir.path, "");
        g.client->signIn();
        ASSERT_TRUE(g.settle());
        EXPECT_EQ(g.client->state(), OnlineClient::State::NeedName);
        // Refused names leave the choice open and say why.
        for (const char* bad : {"x", "has  two spaces", "name!"}) {
            g.client->chooseName(bad);
            ASSERT_TRUE(g.settle());
            EXPECT_EQ(g.client->state(), OnlineClient::State::NeedName) << bad;
            EXPECT_FALSE(g.client->message().empty()) << bad;
        }
        g.client->chooseName("Trail Fox");
        ASSERT_TRUE(g.settle());
        ASSERT_TRUE(g.client->signedIn()) << g.client->message();
        EXPECT_EQ(g.client->name(), "Trail Fox");
        player = g.client->player();
        g.client->submit(g.bytes("won 3 1 41230"));
        ASSERT_TRUE(g.settle());
        ASSERT_EQ(g.answers.size(), 1u);
        EXPECT_EQ(g.answers[0].status, 200);
        EXPECT_EQ(g.answers[0].timeMs, 41230);
        EXPECT_EQ(g.client->waitingSubmissions(), 0);
    }
    // The next start signs in with the kept token, and the records are still there.
    Game g(dir.path, "");
    g.client->signIn();
    ASSERT_TRUE(g.settle());
    ASSERT_TRUE(g.client->signedIn());
    EXPECT_EQ(g.client->player(), player);
    auto b = g.board("3");
    ASSERT_EQ(b.status, 200);
    EXPECT_EQ(b.of, 1);
    ASSERT_EQ(b.top.size(), 1u);
    EXPECT_EQ(b.top[0].player, player);
    EXPECT_EQ(b.top[0].timeMs, 41230);
    ASSERT_TRUE(b.rank.has_value());
    EXPECT_EQ(*b.rank, 1);
    auto total = g.board("total", "week");
    ASSERT_EQ(total.status, 200);
    ASSERT_EQ(total.top.size(), 1u);
    EXPECT_EQ(total.top[0].levels, 1);

    OnlineClient::Achievements a;
    g.client->fetchAchievements([&](const OnlineClient::Achievements& x) { a = x; });
    ASSERT_TRUE(g.settle());
    ASSERT_EQ(a.status, 200);
    auto first = std::find_if(a.list.begin(), a.list.end(), [](auto& x) { return x.code == "first_win"; });
    ASSERT_NE(first, a.list.end());
    EXPECT_TRUE(first->unlocked);
}

TEST(OnlineClient, ARefusedReplayIsAnsweredAndLeavesTheQueueWhileALaterOneGoesOn) {
    Dir dir("refused");
    Game g(dir.path, "");
    g.client->chooseName("Mud Runner");
    ASSERT_TRUE(g.settle());
    ASSERT_TRUE(g.client->signedIn());
    g.client->submit(g.bytes("mismatch"));
    g.client->submit(g.bytes("won 2 0 50000"));
    ASSERT_TRUE(g.settle());
    ASSERT_EQ(g.answers.size(), 2u);
    EXPECT_EQ(g.answers[0].status, 422);
    EXPECT_NE(g.answers[0].detail.find("does not reproduce"), std::string::npos) << g.answers[0].detail;
    EXPECT_EQ(g.answers[1].status, 200);
    EXPECT_EQ(g.client->waitingSubmissions(), 0);
    EXPECT_EQ(g.engine->prefs().getInt(keys::SubmitHead), 2);
}

TEST(OnlineClient, ASubmissionToAnUnreachableServerWaitsInTheStoreAcrossARestartAndIsSentOnceItAnswers) {
    Dir dir("queue");
    // Port 1 on the loopback refuses at once: a server that is down.
    const std::string down = "http://127.0.0.1:1";
    {
        Game g(dir.path, down);
        g.engine->prefs().setString(keys::OnlineName, "Queue Keeper");
        g.client->signIn();
        ASSERT_TRUE(g.settle());
        EXPECT_EQ(g.client->state(), OnlineClient::State::Unreachable);
        EXPECT_EQ(g.client->message(), "The games service cannot be reached");
        g.client->submit(g.bytes("a replay the server has not seen"));
        g.client->submit(g.bytes("another one"));
        ASSERT_TRUE(g.settle());
        EXPECT_TRUE(g.answers.empty());
        EXPECT_EQ(g.client->waitingSubmissions(), 2);
        auto b = g.board("1");
        EXPECT_EQ(b.status, online::kUnreachable);
        // Quitting here: the store has them.
    }
    svctest::ServerProcess server({"--data-dir", (dir.path / "server").string(), "--workers", "1"});
    ASSERT_GT(server.port(), 0);
    const std::string up = "http://127.0.0.1:" + std::to_string(server.port());
    Game g(dir.path, down);
    EXPECT_EQ(g.client->waitingSubmissions(), 2);
    g.client->setServer(up); // as the settings do; the kept name signs in there
    ASSERT_TRUE(g.settle(120));
    ASSERT_TRUE(g.client->signedIn()) << g.client->message();
    EXPECT_EQ(g.client->name(), "Queue Keeper");
    // Both reached the server and were answered (these bytes are no replay, so refused).
    ASSERT_EQ(g.answers.size(), 2u);
    for (auto& a : g.answers)
        EXPECT_EQ(a.status, 422) << a.detail;
    EXPECT_EQ(g.client->waitingSubmissions(), 0);
    auto b = g.board("1");
    EXPECT_EQ(b.status, 200);
}

TEST(OnlineClient, ATokenTheServiceNoLongerKnowsLeadsToANewAccountWithTheKeptName) {
    Dir dir("stale");
    Game g(dir.path, "");
    g.engine->prefs().setString(keys::OnlineToken, "abc.def");
    g.engine->prefs().setString(keys::OnlineTokenFor, "");
    g.engine->prefs().setString(keys::OnlineName, "Kept Name");
    g.client->signIn();
    ASSERT_TRUE(g.settle());
    ASSERT_TRUE(g.client->signedIn()) << g.client->message();
    EXPECT_EQ(g.client->name(), "Kept Name");
    EXPECT_NE(g.engine->prefs().getString(keys::OnlineToken), "abc.def");
}

// With no account yet the main menu offers a name by itself once a run: after "Later" a return to the
// menu does not ask again, and the next start does.
TEST(OnlineClient, TheMenuOffersANameOnceARunAndLaterHoldsUntilTheNextStart) {
    Dir dir("later");
    auto offered = [](Game& g) {
        g.engine->loadSceneNow(content::MainMenuScene);
        EXPECT_TRUE(g.settle());
        g.engine->runFrames(2);
        return g.engine->findObject("SignInPanel") != nullptr;
    };
    {
        testscenes::resetStatics();
        Game g(dir.path, "");
        replay::registerRecordedGame(*g.engine);
        ASSERT_TRUE(offered(g));
        EXPECT_EQ(g.client->state(), OnlineClient::State::NeedName);
        ASSERT_TRUE(eng::pressButton(*g.engine, "SignInLaterButton"));
        EXPECT_EQ(g.engine->findObject("SignInPanel"), nullptr);
        EXPECT_FALSE(offered(g)) << "back on the menu later in the same run";
    }
    testscenes::resetStatics();
    Game g(dir.path, "");
    replay::registerRecordedGame(*g.engine);
    EXPECT_TRUE(offered(g)) << "the next start";
    testscenes::resetStatics();
}

// One account per service address: a run against a server signs in there with the kept name, and the
// next start on this device signs in to the device's own account again, never asking for a name nor
// finding the player's own name taken; the server's account is kept too.
TEST(OnlineClient, ARunAgainstAServerLeavesTheDevicesAccountAsItWas) {
    Dir dir("two");
    std::int64_t onDevice = 0, onServer = 0;
    {
        Game g(dir.path, "");
        g.client->signIn();
        ASSERT_TRUE(g.settle());
        g.client->chooseName("Trail Fox");
        ASSERT_TRUE(g.settle());
        ASSERT_TRUE(g.client->signedIn()) << g.client->message();
        onDevice = g.client->player();
    }
    svctest::ServerProcess server({"--data-dir", (dir.path / "server").string(), "--workers", "1"});
    ASSERT_GT(server.port(), 0);
    const std::string up = "http://127.0.0.1:" + std::to_string(server.port());
    {
        Game g(dir.path, up);
        g.client->signIn();
        ASSERT_TRUE(g.settle(120));
        ASSERT_TRUE(g.client->signedIn()) << g.client->message();
        EXPECT_EQ(g.client->name(), "Trail Fox") << "the kept name, at a server that had no account";
        onServer = g.client->player();
    }
    for (int round = 0; round < 2; ++round) {
        for (const std::string& address : {std::string(), up}) {
            SCOPED_TRACE((address.empty() ? "this device" : address) + " round " + std::to_string(round));
            Game g(dir.path, address);
            g.client->signIn();
            EXPECT_NE(g.client->state(), OnlineClient::State::NeedName);
            ASSERT_TRUE(g.settle(120));
            ASSERT_TRUE(g.client->signedIn()) << g.client->message();
            EXPECT_EQ(g.client->player(), address.empty() ? onDevice : onServer);
            EXPECT_EQ(g.client->name(), "Trail Fox");
            EXPECT_FALSE(g.engine->log().containsSubstring("taken"));
        }
    }
}
