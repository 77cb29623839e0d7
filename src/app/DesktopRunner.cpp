#include "app/DesktopRunner.h"
#include "app/GameData.h"
#include "app/ReplayViewer.h"
#include "content/LevelRun.h"
#include "content/Scenes.h"
#include "platform/engine/Engine.h"
#include "platform/engine/desktop/DesktopHost.h"
#include "platform/store/PrefsStore.h"
#include "platform/window/desktop/GraphicsQuality.h"
#include "progress/CurrentLevel.h"

#include <cstdio>

std::optional<int> runDesktop(eng::Engine& engine, const CommandLine& cmd) {
    // A player's terminal shows what went wrong; the log keeps every line. What was logged before the
    // echo was on (the store's start-up lines among them) is shown by the same rule.
    const eng::LogLevel shown = cmd.verbose ? eng::LogLevel::Debug : eng::LogLevel::Warning;
    for (const auto& [line, level] : engine.log().entries())
        if (level >= shown) std::fprintf(stderr, "%s\n", line.c_str());
    engine.log().setEcho(true, shown);
    eng::desktop::HostOptions options;
    // The display as the player left it; --fullscreen for this run only.
    options.display = eng::DisplayChoice::load(engine.prefs(), &engine.log());
    options.display->fullscreen = options.display->fullscreen || cmd.fullscreen;
    options.controllerMappings = controllerMappingFiles(cmd.dataDir ? std::filesystem::path(*cmd.dataDir)
                                                                    : eng::PrefsStore::defaultDirectory());
    eng::desktop::DesktopHost host(engine, options);
    if (!host.ok()) {
        engine.log().warn("No window could be opened; running headless");
        engine.log().setEcho(false);
        return std::nullopt;
    }
    eng::desktop::applyGraphicsQuality(
        engine.renderSettings(), engine.prefs().getInt(eng::desktop::kGraphicsQualityKey), engine.log());
    if (cmd.replay) return watchReplay(engine, host, *cmd.replay);
    engine.loadSceneNow(content::SplashScene);
    // A player's own level file: the splash brings the ad components, then the level starts at once.
    if (cmd.level) {
        engine.frame(1.0f / 60.0f);
        currentlevel::set(*cmd.level);
        engine.loadSceneNow(content::sceneForLevel(*cmd.level));
    }
    host.run(cmd.frames ? *cmd.frames : -1, cmd.seconds ? *cmd.seconds : -1.0);
    return 0;
}
