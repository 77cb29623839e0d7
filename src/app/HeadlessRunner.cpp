#include "app/HeadlessRunner.h"
#include "content/Scenes.h"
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
    for (long i = 0; i < frames && engine.time().time < seconds && !engine.app().quitRequested(); ++i)
        engine.frame(kStep);
    std::printf("Ran %ld frames, %.2f s of game time; scene \"%s\".\n", engine.time().frameCount, engine.time().time,
                engine.activeScene().name().c_str());
    engine.log().setSink(nullptr);
    return 0;
}
