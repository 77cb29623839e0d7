#pragma once
#include "data/VehicleCatalogue.h"
#include "platform/engine/Engine.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/HeightfieldCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/VehicleBuilder.h"
#include "platform/vehicle/VehicleController.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace vehicle_test {

constexpr float kStep = 0.02f;

// The game's five vehicles are the test fleet: they span the range of the engine's tuning.
using data::garageRatings;
using data::garageVehicles;

inline void flatGround(eng::Scene& s) {
    auto& g = s.createObject("Ground");
    g.transform().setPosition({0, -0.5f, 0});
    g.addComponent<eng::BoxCollider>().size = {4000, 1, 4000};
}

// Gentle hills: a few metres of rise over tens of metres, a 256 m square centred on the origin.
inline float hillHeight(float x, float z) {
    return 2.5f * std::sin(x / 23.0f) * std::cos(z / 31.0f) + 1.5f * std::sin((x + z) / 41.0f);
}

inline eng::HeightfieldCollider& hills(eng::Scene& s) {
    auto& t = s.createObject("Terrain");
    t.transform().setPosition({-128, 0, -128});
    auto& h = t.addComponent<eng::HeightfieldCollider>();
    h.columns = h.rows = 129;
    h.size = {256, 256};
    h.heights.resize(129 * 129);
    for (int z = 0; z < 129; ++z)
        for (int x = 0; x < 129; ++x)
            h.heights[z * 129 + x] = hillHeight(x * 2.0f - 128.0f, z * 2.0f - 128.0f);
    return h;
}

// A vehicle of the garage at a ground position, wheels just clear of it, facing `yawDegrees`.
inline eng::SceneObject& vehicleAt(eng::Scene& s, int garageIndex, glm::vec3 ground,
                                   float yawDegrees = 0.0f) {
    auto& v = eng::buildVehicle(s, data::garageVehicles()[garageIndex]);
    v.transform().setPositionAndRotation(ground + glm::vec3(0, 1.0f, 0),
                                         glm::angleAxis(glm::radians(yawDegrees), glm::vec3(0, 1, 0)));
    return v;
}

// A fresh engine with one scene; frames of one physics step each.
struct VehicleScene : ::testing::Test {
    eng::Engine engine;

    void build(std::function<void(eng::Scene&)> builder) {
        engine.addScene("Drive", std::move(builder));
        engine.loadSceneNow("Drive");
    }
    void steps(int n) { engine.runFrames(n, kStep); }
    void seconds(float s) { steps(int(std::lround(s / kStep))); }
    eng::VehicleController& car() { return *engine.first<eng::VehicleController>(); }
    eng::VehicleAxes& axes() { return engine.input().vehicle(); }
};

} // namespace vehicle_test
