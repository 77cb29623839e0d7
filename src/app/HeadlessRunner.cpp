#include "app/HeadlessRunner.h"
#include "content/Scenes.h"
#include "platform/adnet/AdNetworks.h"
#include "platform/core/Engine.h"

#include <cstdio>

namespace {
constexpr float kStep = 1.0f / 60.0f;
}

int runHeadless(eng::Engine& engine, const CommandLine& cmd) {
    engine.log().setSink([&engine](std::string_view line) {
        std::printf("[%7.2f] %.*s\n", engine.time().time, int(line.size()), line.data());
    });
    engine.loadSceneNow(content::SplashScene);
    double seconds = cmd.seconds.value_or(8.0);
    long frames = cmd.frames.value_or(10'000'000);
    bool videoNetworkReported = false;
    bool adOnScreen = false;
    for (long i = 0; i < frames && engine.time().time < seconds && !engine.app().quitRequested(); ++i) {
        engine.frame(kStep);
        auto& b = engine.ads().b();
        if (!videoNetworkReported && b.isInitialized()) {
            videoNetworkReported = true;
            std::printf("[%7.2f] AdNetworkB initialised for game \"%s\"\n", engine.time().time, b.gameId().c_str());
        }
        auto shown = engine.ads().shownAd();
        if (shown.has_value() != adOnScreen) {
            adOnScreen = shown.has_value();
            if (adOnScreen)
                std::printf("[%7.2f] Advertisement on screen: %s %s\n", engine.time().time, shown->network.c_str(),
                            eng::adnet::toString(shown->kind));
            else std::printf("[%7.2f] Advertisement closed\n", engine.time().time);
        }
    }
    std::printf("Ran %ld frames, %.2f s of game time; scene \"%s\".\n", engine.time().frameCount, engine.time().time,
                engine.activeScene().name().c_str());
    engine.log().setSink(nullptr);
    return 0;
}
