// The online client against the service in-process and over HTTP: signing in, the store's queue of
// waiting submissions, and answers handed to the main thread.
#include "online/OnlineClient.h"
#include "../play/TestScenes.h"
#include "../service/AnswerDropper.h"
#include "../service/ServerProcess.h"
#include "../service/ServiceFixture.h"
#include "content/Scenes.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "progress/Keys.h"
#include "replay/RecordedGame.h"

#include <chrono>
#include <filesystem>
#include <fstream>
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

namespace {

// offroad-server on SQLite in `dir`, or on a database of its own in the test run's PostgreSQL cluster.
struct ServerOn {
    std::string database;
    std::unique_ptr<svctest::ServerProcess> process;
    ServerOn(svctest::Backend backend, const fs::path& dir) {
        std::vector<std::string> args{"--workers", "1", "--accept-autopilot"};
        if (backend == svctest::Backend::Postgres) {
            database = "online_" + std::to_string(::getpid()) + "_" + std::to_string(std::rand());
            svc::openPostgres(svctest::pgAdminUrl())->script("CREATE DATABASE " + database);
            args.insert(args.end(), {"--database", "dbname=" + database});
        } else {
            args.insert(args.end(), {"--data-dir", (dir / "server").string()});
        }
        process = std::make_unique<svctest::ServerProcess>(args);
    }
    ~ServerOn() {
        process.reset();
        if (!database.empty()) try {
                svc::openPostgres(svctest::pgAdminUrl())
                    ->script("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
            } catch (...) {
            }
    }
};

// The autopilot's run of level 1, recorded by the game itself.
std::vector<std::uint8_t> recordedRun(const fs::path& dir) {
    auto file = dir / "l1.replay";
    std::string cmd = std::string(OFFROAD_BINARY) + " --headless --level 1 --record " + file.string() +
                      " --data-dir " + (dir / "recorder").string() + " > /dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class OnlineLostAnswer : public ::testing::TestWithParam<svctest::Backend> {};
INSTANTIATE_TEST_SUITE_P(Db, OnlineLostAnswer,
                         ::testing::Values(svctest::Backend::Sqlite, svctest::Backend::Postgres),
                         [](const auto& info) {
                             return info.param == svctest::Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

} // namespace

// The server makes the account and its answer is lost on the way back. The game's own retry asks for
// the same account again with its key: signed in, and the run kept before the account existed is sent
// and ranked.
TEST_P(OnlineLostAnswer, AnAccountWhoseAnswerWasLostIsSignedInByTheRetryAndTheKeptRunIsSent) {
    if (GetParam() == svctest::Backend::Postgres && !std::getenv("PGHOST"))
        GTEST_SKIP() << "no PostgreSQL cluster (the test script starts one)";
    Dir dir(GetParam() == svctest::Backend::Sqlite ? "lost_sqlite" : "lost_pg");
    ServerOn server(GetParam(), dir.path);
    ASSERT_GT(server.process->port(), 0);
    std::atomic<int> accounts{0};
    svctest::AnswerDropper proxy(server.process->port(), [&](const std::string& line) {
        return line.rfind("POST /v1/accounts ", 0) == 0 && accounts++ == 0;
    });
    ASSERT_GT(proxy.port(), 0);
    auto run = recordedRun(dir.path);
    ASSERT_FALSE(run.empty());

    Game g(dir.path, "http://127.0.0.1:" + std::to_string(proxy.port()));
    g.engine->prefs().setString(keys::OnlineName, "Lost Answer");
    g.client->submit(run);
    g.client->signIn();
    ASSERT_TRUE(g.settle());
    EXPECT_EQ(g.client->state(), OnlineClient::State::Unreachable);
    EXPECT_EQ(proxy.dropped(), 1);
    auto taken =
        server.process->client().Post("/v1/accounts", R"({"name":"Lost Answer"})", "application/json");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->status, 409) << "the server made the account";

    // Frames until the client's own retry has signed in and sent the run.
    for (int i = 0; i < 100000 && !(g.client->signedIn() && g.answers.size() == 1 && !g.client->busy());
         ++i) {
        g.engine->frame(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(g.client->signedIn()) << g.client->message();
    EXPECT_EQ(g.client->name(), "Lost Answer");
    ASSERT_EQ(g.answers.size(), 1u);
    EXPECT_EQ(g.answers[0].status, 200) << g.answers[0].detail;
    EXPECT_EQ(g.answers[0].rank, 1);
    EXPECT_EQ(g.answers[0].of, 1);
    EXPECT_EQ(g.client->waitingSubmissions(), 0);
    EXPECT_FALSE(g.engine->prefs().hasKey(keys::family(keys::SubmitQueue, 0)));
    EXPECT_FALSE(g.engine->prefs().hasKey(keys::forServer(keys::OnlineAccountKey, g.client->server())));
    auto board = g.board("1");
    ASSERT_EQ(board.status, 200);
    EXPECT_EQ(board.of, 1);
    ASSERT_EQ(board.top.size(), 1u);
    EXPECT_EQ(board.top[0].player, g.client->player());
    EXPECT_EQ(accounts, 2);
}
