// Cost of one physics step of a driving scene: a raycast vehicle under its autopilot on a 513 x 513
// heightfield, with 30 trigger volumes along its route.
#include "data/VehicleCatalogue.h"
#include "platform/engine/Engine.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/HeightfieldCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/vehicle/Autopilot.h"
#include "platform/vehicle/VehicleBuilder.h"
#include "platform/vehicle/VehicleController.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>

namespace {

constexpr int kGrid = 513;
constexpr float kSize = 1800.0f;
constexpr float kRadius = 300.0f;
constexpr int kTriggers = 30;

float height(float x, float z) {
    return 18.0f * std::sin(x / 190.0f) * std::cos(z / 230.0f) + 6.0f * std::sin((x - z) / 97.0f) +
           1.5f * std::sin(x / 23.0f + z / 29.0f);
}

struct Counter : eng::Component {
    long events = 0;
    void onTriggerEnter(eng::Collider&) override { ++events; }
    void onTriggerExit(eng::Collider&) override { ++events; }
};

struct DrivingScene {
    eng::Engine engine;
    eng::Autopilot* pilot = nullptr;
    eng::VehicleController* car = nullptr;
    std::vector<glm::vec3> route;

    DrivingScene() {
        engine.addScene("Bench", [](eng::Scene& s) {
            auto& t = s.createObject("Terrain");
            t.transform().setPosition({-kSize / 2, 0, -kSize / 2});
            auto& h = t.addComponent<eng::HeightfieldCollider>();
            h.columns = h.rows = kGrid;
            h.size = {kSize, kSize};
            h.heights.resize(std::size_t(kGrid) * kGrid);
            float cell = kSize / (kGrid - 1);
            for (int z = 0; z < kGrid; ++z)
                for (int x = 0; x < kGrid; ++x)
                    h.heights[std::size_t(z) * kGrid + x] =
                        height(x * cell - kSize / 2, z * cell - kSize / 2);
            for (int i = 0; i < kTriggers; ++i) {
                float a = float(i) / kTriggers * 6.2831853f;
                float x = kRadius * std::sin(a), z = kRadius * std::cos(a);
                auto& w = s.createObject("Water" + std::to_string(i));
                w.tag = "water";
                w.transform().setPosition({x, height(x, z), z});
                auto& box = w.addComponent<eng::BoxCollider>();
                box.isTrigger = true;
                box.size = {12, 4, 12};
                w.addComponent<Counter>();
            }
            auto& car = eng::buildVehicle(s, data::garageVehicles()[3]);
            car.transform().setPositionAndRotation({0, height(0, kRadius) + 1.0f, kRadius},
                                                   glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
            car.addComponent<eng::Autopilot>();
        });
        engine.loadSceneNow("Bench");
        pilot = engine.first<eng::Autopilot>();
        car = engine.first<eng::VehicleController>();
        for (int lap = 0; lap < 3; ++lap)
            for (int i = 1; i <= 60; ++i) {
                float a = float(i) / 60.0f * 6.2831853f;
                float x = kRadius * std::sin(a), z = kRadius * std::cos(a);
                route.push_back({x, height(x, z), z});
            }
        pilot->setRoute(route, route.back());
        engine.runFrames(100, 0.02f); // settled and moving
    }

    // The route is laps of the circle: before its end (and the stop at its goal) the autopilot
    // starts on it again from where the vehicle is, so a run of any length keeps driving.
    void keepDriving() {
        if (pilot->progress() > pilot->routeLength() - 200.0f) pilot->setRoute(route, route.back());
    }

    // A player holding the wheel instead of the autopilot: aims a little ahead on the circle,
    // holds about 12 m/s.
    void steerLikeAPlayer() {
        const eng::Transform& t = car->transform();
        glm::vec3 p = t.position();
        float a = std::atan2(p.x, p.z) + 20.0f / kRadius;
        glm::vec2 to = glm::vec2(kRadius * std::sin(a), kRadius * std::cos(a)) - glm::vec2(p.x, p.z);
        glm::vec2 fwd(t.forward().x, t.forward().z);
        float alpha = std::atan2(fwd.y * to.x - fwd.x * to.y, glm::dot(fwd, to)); // positive: to the right
        eng::VehicleAxes& in = engine.input().vehicle();
        in.steer = std::clamp(2.0f * alpha, -1.0f, 1.0f);
        in.throttle = car->speed() < 12.0f ? 0.6f : 0.0f;
        in.brake = 0.0f;
    }

    // That the run measured a vehicle driving on the ground, on the circle.
    void report(benchmark::State& state, long stepsBefore) {
        glm::vec3 p = car->transform().position();
        state.counters["steps"] = double(engine.physics().steps() - stepsBefore);
        state.counters["speed_mps"] = car->speed();
        state.counters["wheels_down"] = car->groundedWheels();
        state.counters["above_ground_m"] = p.y - height(p.x, p.z);
        state.counters["off_circle_m"] = std::abs(std::hypot(p.x, p.z) - kRadius);
        state.SetLabel("raycast vehicle, 513x513 heightfield, 30 triggers");
    }
};

// The whole frame of one physics step: the autopilot and vehicle steps, Bullet, the trigger pass.
void BM_DrivingFrame(benchmark::State& state) {
    DrivingScene scene;
    long before = scene.engine.physics().steps();
    for (auto _ : state) {
        scene.keepDriving();
        scene.engine.frame(0.02f);
    }
    scene.report(state, before);
}
BENCHMARK(BM_DrivingFrame)->Unit(benchmark::kMicrosecond);

// The same frame with the player's input instead of the autopilot: the autopilot's share is the
// difference.
void BM_DrivingFrameWithoutAutopilot(benchmark::State& state) {
    DrivingScene scene;
    scene.pilot->setEnabled(false);
    long before = scene.engine.physics().steps();
    for (auto _ : state) {
        scene.steerLikeAPlayer();
        scene.engine.frame(0.02f);
    }
    scene.report(state, before);
}
BENCHMARK(BM_DrivingFrameWithoutAutopilot)->Unit(benchmark::kMicrosecond);

// The physics world's step alone (sync, Bullet, write-back, trigger diff), timed on its own while
// the autopilot and the vehicle take their step before it, as in a frame.
void BM_PhysicsWorldStep(benchmark::State& state) {
    DrivingScene scene;
    long before = scene.engine.physics().steps();
    for (auto _ : state) {
        scene.keepDriving();
        scene.pilot->onPhysicsStep();
        scene.car->onPhysicsStep();
        auto start = std::chrono::steady_clock::now();
        scene.engine.physics().step(0.02f);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    scene.report(state, before);
}
BENCHMARK(BM_PhysicsWorldStep)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
