#include "app/CommandLine.h"
#include "app/DesktopRunner.h"
#include "app/GameData.h"
#include "app/HeadlessRunner.h"
#include "app/OwnLevel.h"
#include "content/Scenes.h"
#include "data/LevelTable.h"
#include "online/OnlineClient.h"
#include "platform/engine/Engine.h"
#include "platform/store/PrefsStore.h"
#include "progress/Keys.h"
#include "replay/BoardGhost.h"
#include "replay/GoldRun.h"
#include "replay/RecordedGame.h"
#include "replay/ReplayLibrary.h"
#include "server/GameRules.h"
#include "server/VerifyPool.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

#ifndef OFFROAD_VERSION
#define OFFROAD_VERSION "dev"
#endif

namespace {

// Exit code when the report (or --help) could not be written to stdout: a full disk, a closed stream.
constexpr int kExitNoOutput = 4;

// A closed standard stream is filled with a descriptor that refuses writes, so that no file the game
// opens lands on it, and writing the report there still fails as it should.
void fillClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int filler = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (filler >= 0 && filler != fd) {
                ::dup2(filler, fd);
                ::close(filler);
            }
        }
}

int finish(int code) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int err = errno;
        std::fprintf(stderr, "offroad: cannot write to standard output: %s\n", std::strerror(err));
        return code ? code : kExitNoOutput;
    }
    return code;
}

std::string selfPath(const char* argv0) {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(argv0) : p.string();
}

// The games service for this run: --server, else the settings' server, else the one on this device,
// whose replays are checked by this program in a worker process (the game keeps process-wide state
// that a check would share with the running game).
void installOnline(eng::Engine& engine, const CommandLine& cmd, const std::filesystem::path& dir,
                   const std::string& self) {
    std::string server = cmd.server.value_or(engine.prefs().getString(keys::ServerUrl));
    if (!server.empty() && !online::validServerUrl(server)) {
        engine.log().write("Online: the saved server '" + server + "' is no URL; using this device");
        server.clear();
    }
    // The player's own records on this device: nothing to guard from the game's autopilot there.
    auto local = [file = dir / "service.db", self] {
        return online::localTransport(file, server::gameRules(), [self]() -> std::unique_ptr<svc::Verifier> {
            return std::make_unique<server::VerifyPool>(
                std::vector<std::string>{self, "--verify-worker", "--accept-autopilot"}, 1, 300.0, 16);
        });
    };
    OnlineClient::install(engine, server, local);
}

} // namespace

int main(int argc, char** argv) {
    fillClosedStandardStreams();
    if (argc >= 2 && std::string(argv[1]) == "--verify-worker") {
        server::acceptAutopilot = argc == 3 && std::string(argv[2]) == "--accept-autopilot";
        // The game's own verifier plays one player's wins now and then: it loads the level each one is
        // of, not every level up front as the server's busy workers do.
        return server::runVerifyWorker(&server::verifyWithGame);
    }
    // The library's gold runs are recorded by this program in a process of its own.
    if (argc == 4 && std::string(argv[1]) == "--gold-run") {
        char* end = nullptr;
        const long level = std::strtol(argv[2], &end, 10);
        if (!end || *end || level < 1 || level > 99) return 2;
        return replay::runGoldRecorder(int(level), argv[3]);
    }
    CommandLine cmd;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (auto error = CommandLine::parse(args, cmd)) {
        std::fprintf(stderr, "offroad: %s\n", error->c_str());
        return 2;
    }
    if (cmd.help) {
        std::fputs(CommandLine::usage().c_str(), stdout);
        return finish(0);
    }
    if (cmd.version) {
        std::printf("Off-Road Trails %s\n", OFFROAD_VERSION);
        const auto data = gameDataDirectory();
        std::printf("Game data: %s\n", data.empty() ? "not found" : data.c_str());
        return finish(0);
    }

    std::filesystem::path dir =
        cmd.dataDir ? std::filesystem::path(*cmd.dataDir) : eng::PrefsStore::defaultDirectory();
    const char* display = std::getenv("DISPLAY");
    bool headless = cmd.headless || cmd.level || !display || !*display;
    // A player's own level joins the table before anything lays out a scene from it; from here on it
    // is played as the own level's number.
    if (cmd.levelFile) {
        if (auto refusal = loadOwnLevel(*cmd.levelFile)) {
            std::fprintf(stderr, "offroad: %s\n", refusal->c_str());
            return 2;
        }
        cmd.level = data::kOwnLevel;
    }
    // Checking a replay needs no store, no library and no window.
    if (cmd.replay && headless) return finish(checkReplayFile(*cmd.replay));

    eng::Log bootLog;
    eng::EngineConfig config;
    config.headless = headless;
    config.prefs = eng::PrefsStore::open(dir / eng::PrefsStore::kFileName, bootLog);
    if (cmd.seed) config.ads.seed = *cmd.seed;
    eng::Engine engine(std::move(config));
    if (headless) engine.renderSettings().seen = false; // no frame is ever drawn
    // The store keeps writing to the log it was opened with (saves that fail, closing): from here on
    // that goes on into the engine's log, where the report and the window's echo see it.
    for (auto& [line, level] : bootLog.entries())
        engine.log().write(line, level);
    bootLog.forwardTo(&engine.log());
    // A level file the game refused is told once; the levels of the others play on.
    for (const std::string& refusal : data::levelFileRefusals())
        engine.log().warn("Level file refused: " + refusal);
    replay::registerRecordedGame(engine);
    const std::string self = selfPath(argv[0]);
    // The gold run is recorded by a process of its own, which knows only the table's levels.
    if (!cmd.levelFile)
        ReplayLibrary::install(engine, dir / "replays").makeGold =
            [self](int level, const std::filesystem::path& file, const std::atomic<bool>& cancel) {
                return replay::makeGoldRun(self, level, file, cancel);
            };
    else
        ReplayLibrary::install(engine, dir / "replays");
    installOnline(engine, cmd, dir, self);
    boardghost::install(); // the leaderboard's rows race their runs' ghosts

    std::optional<int> desktop;
    if (!headless) desktop = runDesktop(engine, cmd);
    int code = desktop ? *desktop : runHeadless(engine, cmd);
    engine.shutdown();
    if (engine.prefs().savesLost()) code = kExitNotSaved;
    bootLog.forwardTo(nullptr);
    return finish(code);
}
