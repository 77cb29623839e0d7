#include "app/CommandLine.h"
#include "app/DesktopRunner.h"
#include "app/HeadlessRunner.h"
#include "content/Scenes.h"
#include "platform/engine/Engine.h"
#include "platform/store/PrefsStore.h"
#include "replay/ReplayLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#ifndef OFFROAD_VERSION
#define OFFROAD_VERSION "dev"
#endif

int main(int argc, char** argv) {
    CommandLine cmd;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (auto error = CommandLine::parse(args, cmd)) {
        std::fprintf(stderr, "offroad: %s\n", error->c_str());
        return 2;
    }
    if (cmd.help) {
        std::fputs(CommandLine::usage(), stdout);
        return 0;
    }
    if (cmd.version) {
        std::printf("Off-Road Trails %s\n", OFFROAD_VERSION);
        return 0;
    }

    std::filesystem::path dir =
        cmd.dataDir ? std::filesystem::path(*cmd.dataDir) : eng::PrefsStore::defaultDirectory();
    bool headless = cmd.headless || cmd.level || !std::getenv("DISPLAY");
    // Checking a replay needs no store, no library and no window.
    if (cmd.replay && headless) return checkReplayFile(*cmd.replay);

    eng::Log bootLog;
    eng::EngineConfig config;
    config.headless = headless;
    config.prefs = eng::PrefsStore::open(dir / eng::PrefsStore::kFileName, bootLog);
    if (cmd.seed) config.ads.seed = *cmd.seed;
    eng::Engine engine(std::move(config));
    for (auto& line : bootLog.lines())
        engine.log().write(line);
    content::registerGame(engine);
    ReplayLibrary::install(engine, dir / "replays");

    std::optional<int> desktop;
    if (!headless) desktop = runDesktop(engine, cmd);
    int code = desktop ? *desktop : runHeadless(engine, cmd);
    engine.shutdown();
    return code;
}
