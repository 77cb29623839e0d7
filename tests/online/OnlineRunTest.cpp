// The game as a program against the games service: a headless level won with the autopilot is signed
// in, submitted and ranked at its verified time, on a server or on this device, and a win that could
// not reach its server is sent by a later start.
#include "../service/AnswerDropper.h"
#include "../service/ServerProcess.h"
#include "service/Db.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <random>
#include <regex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#ifdef OFFROAD_BINARY
namespace fs = std::filesystem;

namespace {

struct GameRun {
    int code = -1;
    std::string out;
};

// Runs the game with `args`, no shell, and returns its exit code and everything it printed; with
// `killAfterMs`, the game is killed with SIGKILL once that long has passed.
GameRun game(std::vector<std::string> args, int killAfterMs = -1) {
    GameRun r;
    int pipeFd[2];
    if (pipe(pipeFd) != 0) return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pipeFd[1], 1);
    posix_spawn_file_actions_adddup2(&fa, pipeFd[1], 2);
    posix_spawn_file_actions_addclose(&fa, pipeFd[0]);
    args.insert(args.begin(), OFFROAD_BINARY);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    setenv("OFFROAD_TOKEN_HASH_OPS", "1", 1);
    setenv("OFFROAD_TOKEN_HASH_MEM", "8192", 1);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(pipeFd[1]);
    if (rc != 0) {
        close(pipeFd[0]);
        return r;
    }
    std::thread killer;
    if (killAfterMs >= 0)
        killer = std::thread([pid, killAfterMs] {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(killAfterMs)); // the moment is the fault, not a wait
            kill(pid, SIGKILL);
        });
    char buf[4096];
    ssize_t n;
    while ((n = read(pipeFd[0], buf, sizeof buf)) > 0)
        r.out.append(buf, std::size_t(n));
    close(pipeFd[0]);
    if (killer.joinable()) killer.join();
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

struct TempDir {
    fs::path path;
    explicit TempDir(const std::string& name)
        : path(fs::temp_directory_path() / ("online_run_" + std::to_string(::getpid()) + "_" + name)) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

// The time the game measured for its win, and the one the service ranked.
std::string wonIn(const std::string& out) {
    std::smatch m;
    return std::regex_search(out, m, std::regex(R"(Score accepted: level 1 in ([0-9.]+) s)")) ? m[1].str()
                                                                                              : "";
}

// A free port with nothing on it yet: bind one, note it, let it go.
int freePort() {
    int port = 0;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

// The game started with `args` and killed with SIGKILL once `afterMs` have passed; what it printed.
std::string killedGame(std::vector<std::string> args, int afterMs) {
    return game(std::move(args), afterMs).out;
}

} // namespace

TEST(OnlineRun, AHeadlessWinIsSignedInSubmittedAndRankedAtItsVerifiedTimeOnTheServer) {
    TempDir dir("server");
    svctest::ServerProcess server(
        {"--data-dir", (dir.path / "server").string(), "--workers", "1", "--accept-autopilot"});
    ASSERT_GT(server.port(), 0);
    std::string url = "http://127.0.0.1:" + std::to_string(server.port());
    GameRun r = game({"--headless", "--level", "1", "--server", url, "--player", "Ridge Pilot", "--data-dir",
                      (dir.path / "game").string()});
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Signed in as Ridge Pilot at " + url), std::string::npos) << r.out;
    std::string time = wonIn(r.out);
    ASSERT_FALSE(time.empty()) << r.out;
    EXPECT_NE(r.out.find("rank 1 of 1"), std::string::npos) << r.out;
    // The board as the server shows it to anyone: the player at the time the server played.
    auto c = server.client();
    auto res = c.Get("/v1/boards/1");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    EXPECT_NE(res->body.find("\"name\":\"Ridge Pilot\""), std::string::npos) << res->body;
    int ms = int(std::lround(std::stod(time) * 1000));
    EXPECT_NE(res->body.find("\"time_ms\":" + std::to_string(ms)), std::string::npos) << res->body;
    EXPECT_NE(r.out.find("1. Ridge Pilot " + time + " s  (you)"), std::string::npos) << r.out;
}

TEST(OnlineRun, WithNoServerTheServiceOnThisDeviceKeepsThePlayersRecordsAcrossRuns) {
    TempDir dir("device");
    std::vector<std::string> args = {"--headless", "--level",        "1", "--player", "Solo Driver",
                                     "--data-dir", dir.path.string()};
    GameRun first = game(args);
    ASSERT_EQ(first.code, 0) << first.out;
    EXPECT_NE(first.out.find("Signed in as Solo Driver on this device"), std::string::npos) << first.out;
    ASSERT_FALSE(wonIn(first.out).empty()) << first.out;
    EXPECT_TRUE(fs::exists(dir.path / "service.db"));
    // The next run is the same player, on the same board, which still has one player.
    GameRun second = game(args);
    ASSERT_EQ(second.code, 0) << second.out;
    EXPECT_NE(second.out.find("Signed in as Solo Driver on this device"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("Board 1: 1 player(s), your rank 1"), std::string::npos) << second.out;
}

TEST(OnlineRun, AWinThatCannotReachItsServerWaitsInTheStoreAndALaterStartSendsIt) {
    TempDir dir("later");
    int port = freePort();
    ASSERT_GT(port, 0);
    std::string url = "http://127.0.0.1:" + std::to_string(port);
    std::vector<std::string> args = {"--headless",  "--level",    "1",
                                     "--server",    url,          "--player",
                                     "Late Sender", "--data-dir", (dir.path / "game").string()};
    GameRun offline = game(args);
    ASSERT_EQ(offline.code, 0) << offline.out;
    EXPECT_NE(offline.out.find("1 submission(s) wait to be sent"), std::string::npos) << offline.out;

    svctest::ServerProcess server({"--data-dir", (dir.path / "server").string(), "--workers", "1",
                                   "--accept-autopilot", "--port", std::to_string(port)});
    ASSERT_EQ(server.port(), port);
    // Level 2 is open now; its win and the waiting one from before both reach the server.
    args[2] = "2";
    GameRun online = game(args);
    ASSERT_EQ(online.code, 0) << online.out;
    EXPECT_NE(online.out.find("Score accepted: level 1"), std::string::npos) << online.out;
    EXPECT_NE(online.out.find("Score accepted: level 2"), std::string::npos) << online.out;
    EXPECT_EQ(online.out.find("wait to be sent"), std::string::npos) << online.out;
    auto c = server.client();
    auto res = c.Get("/v1/boards/1");
    ASSERT_TRUE(res);
    EXPECT_NE(res->body.find("\"name\":\"Late Sender\""), std::string::npos) << res->body;
}

// A server that keeps the run but has not played it when the request's wait is over answers 202: the
// run stays in the game's store, and the next start sends it again and hears its verdict.
TEST(OnlineRun, AWinKeptButNotYetPlayedIsAnsweredAtTheNextStart) {
    TempDir dir("pending");
    svctest::ServerProcess server({"--data-dir", (dir.path / "server").string(), "--workers", "1",
                                   "--accept-autopilot", "--verdict-wait", "0"});
    ASSERT_GT(server.port(), 0);
    std::vector<std::string> args = {"--headless",
                                     "--level",
                                     "1",
                                     "--server",
                                     "http://127.0.0.1:" + std::to_string(server.port()),
                                     "--player",
                                     "Late Verdict",
                                     "--data-dir",
                                     (dir.path / "game").string()};
    GameRun first = game(args);
    ASSERT_EQ(first.code, 0) << first.out;
    EXPECT_NE(first.out.find("waits for its verdict"), std::string::npos) << first.out;
    EXPECT_EQ(first.out.find("Score accepted"), std::string::npos) << first.out;
    // Played meanwhile by the server, with nobody asking.
    auto c = server.client();
    bool shown = false;
    for (int i = 0; i < 2400 && !shown; ++i) {
        auto res = c.Get("/v1/boards/1");
        shown = res && res->body.find("\"name\":\"Late Verdict\"") != std::string::npos;
        if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(shown);
    args[2] = "2";
    GameRun second = game(args);
    ASSERT_EQ(second.code, 0) << second.out;
    EXPECT_NE(second.out.find("Score accepted: level 1"), std::string::npos) << second.out;
}

// Wins kept while the server is away, then the game killed at random moments while it signs in and
// sends them (a kill may land after the server kept a run or made the account and before the game
// heard so), twenty times, then one clean run: every win is ranked exactly once, none is called
// refused, and no row is left in the store's queue.
TEST(OnlineRun, KeptWinsSurviveTheGameKilledWhileSendingThemAndAreEachRankedOnce) {
    TempDir dir("killed");
    int port = freePort();
    ASSERT_GT(port, 0);
    // Between the game and the server, to count what the game sends; while the server is away it
    // closes every connection it takes.
    svctest::AnswerDropper counter(port, nullptr);
    ASSERT_GT(counter.port(), 0);
    const std::string data = (dir.path / "game").string();
    const std::vector<std::string> online = {
        "--headless", "--server",  "http://127.0.0.1:" + std::to_string(counter.port()),
        "--player",   "Hard Stop", "--data-dir",
        data};
    std::string printed;
    for (int level = 1; level <= 3; ++level) {
        auto args = online;
        args.insert(args.end(), {"--level", std::to_string(level)});
        GameRun r = game(args);
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find(std::to_string(level) + " submission(s) wait to be sent"), std::string::npos)
            << r.out;
        printed += r.out;
    }

    svctest::ServerProcess server({"--data-dir", (dir.path / "server").string(), "--workers", "1",
                                   "--accept-autopilot", "--port", std::to_string(port)});
    ASSERT_EQ(server.port(), port);
    std::mt19937 rng(30);
    for (int i = 0; i < 20; ++i) {
        auto args = online;
        args.insert(args.end(), {"--seconds", "100000"}); // the menu signs in and sends; never done by itself
        printed += killedGame(args, int(rng() % 2500));
    }
    auto args = online;
    args.insert(args.end(), {"--level", "4"});
    GameRun clean = game(args);
    ASSERT_EQ(clean.code, 0) << clean.out;
    printed += clean.out;
    EXPECT_NE(clean.out.find("Score accepted: level 4"), std::string::npos) << clean.out;
    EXPECT_EQ(clean.out.find("wait to be sent"), std::string::npos) << clean.out;
    EXPECT_EQ(printed.find("Score refused"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("submission was refused"), std::string::npos) << printed;

    int scores = 0, accounts = 0;
    for (const std::string& line : counter.requests()) {
        scores += line.rfind("POST /v1/scores ", 0) == 0;
        accounts += line.rfind("POST /v1/accounts ", 0) == 0;
    }
    std::printf("[ figures  ] 20 kills: %d account requests and %d submissions sent for 4 wins\n", accounts,
                scores);

    auto db = svc::openSqlite((dir.path / "server" / "service.db").string());
    std::map<std::int64_t, std::int64_t> runs;
    for (const auto& row : db->query("SELECT level, COUNT(*) FROM runs GROUP BY level"))
        runs[svc::asInt(row[0])] = svc::asInt(row[1]);
    EXPECT_EQ(runs, (std::map<std::int64_t, std::int64_t>{{1, 1}, {2, 1}, {3, 1}, {4, 1}}));
    EXPECT_EQ(db->query("SELECT COUNT(*) FROM players")[0][0], svc::Value(std::int64_t(1)));
    auto prefs = svc::openSqlite((dir.path / "game" / "prefs.db").string());
    EXPECT_EQ(prefs->query("SELECT COUNT(*) FROM prefs WHERE key LIKE 'SubmitQueue%'")[0][0],
              svc::Value(std::int64_t(0)));
}
#endif
