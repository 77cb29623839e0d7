// Frame cost of the engine itself: a scene of 1,000 objects with one trivial component each.
#include "platform/engine/Engine.h"

#include <benchmark/benchmark.h>

namespace {

struct Spinner : eng::Component {
    float angle = 0;
    void onFrame() override { angle += time().deltaTime; }
};

void BM_Frame1000Objects(benchmark::State& state) {
    eng::Engine engine;
    engine.addScene("Bench", [](eng::Scene& s) {
        for (int i = 0; i < 1000; ++i)
            s.createObject("o" + std::to_string(i)).addComponent<Spinner>();
    });
    engine.loadSceneNow("Bench");
    engine.frame(1.0f / 60.0f);
    for (auto _ : state)
        engine.frame(1.0f / 60.0f);
    state.SetLabel("1000 objects, one component each");
}
BENCHMARK(BM_Frame1000Objects)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
