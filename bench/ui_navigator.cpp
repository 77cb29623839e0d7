// What the keys' focus costs a frame: the walk that finds the controls a finger could reach, on the
// busiest menu and in a level (where the scenery is walked too), and a level's frame with the focus
// shown against one without.
#include "content/Scenes.h"
#include "menus/LockingManagementMountain.h"
#include "platform/engine/Engine.h"
#include "platform/ui/UiNavigator.h"
#include "replay/RecordedGame.h"

#include <benchmark/benchmark.h>

namespace {

void load(eng::Engine& engine, const char* scene) {
    LockingManagementMountain::LevelNumberM = 1;
    replay::registerRecordedGame(engine);
    engine.loadSceneNow(scene);
    engine.runFrames(3);
}

void BM_ScreenOf(benchmark::State& state, const char* scene) {
    eng::Engine engine;
    load(engine, scene);
    std::size_t controls = 0;
    for (auto _ : state) {
        auto items = eng::UiNavigator::screen(engine);
        controls = items.size();
        benchmark::DoNotOptimize(items.data());
    }
    state.SetLabel(std::to_string(controls) + " controls reachable");
}
BENCHMARK_CAPTURE(BM_ScreenOf, MainMenu, content::MainMenuScene)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ScreenOf, LevelOne, content::GamePlayScene)->Unit(benchmark::kMicrosecond);

// A level's frame; with the focus shown, the navigator looks at the screen every frame.
void BM_LevelFrame(benchmark::State& state) {
    eng::Engine engine;
    load(engine, content::GamePlayScene);
    if (state.range(0)) {
        engine.input().setKey(eng::Key::Down, true);
        engine.frame(1.0f / 60.0f);
        engine.input().setKey(eng::Key::Down, false);
    }
    for (auto _ : state)
        engine.frame(1.0f / 60.0f);
    state.SetLabel(state.range(0) ? "focus shown" : "no focus");
}
BENCHMARK(BM_LevelFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
