/*
 * Gives physics tests a fixture that builds one scene and advances it in fixed steps, with helpers
 * that place ground, boxes and height grids. A test calls build with a function that fills the
 * scene, then runs steps if it needs motion, and looks objects up by name. The helpers return
 * references so that the builder can still adjust layers and other fields.
 */
#pragma once
#include "platform/engine/Engine.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/HeightfieldCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"

#include <functional>
#include <gtest/gtest.h>

namespace physics_test {

// A fresh engine with one scene built by the test; frames of one physics step each.
struct PhysicsScene : ::testing::Test {
    eng::Engine engine;

    void build(std::function<void(eng::Scene&)> builder) {
        engine.addScene("Physics", std::move(builder));
        engine.loadSceneNow("Physics");
    }
    void steps(int n) { engine.runFrames(n, engine.time().fixedDeltaTime); }
    // Throws instead of returning null, so a misspelt name or a destroyed object ends the test
    // with that name in the message.
    eng::SceneObject& find(const std::string& name) {
        eng::SceneObject* o = engine.findObject(name);
        if (!o) throw std::runtime_error("no object " + name);
        return *o;
    }
};

inline eng::SceneObject& groundBox(eng::Scene& s, glm::vec3 topCentre, glm::vec3 size = {40, 1, 40}) {
    auto& g = s.createObject("Ground");
    // The box is placed by its centre: with its top at 0 and a height of 1, the centre goes to
    // -0.5.
    g.transform().setPosition(topCentre - glm::vec3(0, size.y * 0.5f, 0));
    g.addComponent<eng::BoxCollider>().size = size;
    return g;
}

inline eng::SceneObject& dynamicBox(eng::Scene& s, const std::string& name, glm::vec3 at,
                                    glm::vec3 size = {1, 1, 1}, float mass = 1.0f) {
    auto& o = s.createObject(name);
    o.transform().setPosition(at);
    o.addComponent<eng::BoxCollider>().size = size;
    o.addComponent<eng::Rigidbody>().mass = mass;
    return o;
}

// Heights of a square grid from a function of the sample's position relative to sample (0, 0).
inline eng::HeightfieldCollider& terrain(eng::SceneObject& o, int samples, float metres,
                                         const std::function<float(float, float)>& height) {
    auto& h = o.addComponent<eng::HeightfieldCollider>();
    h.columns = h.rows = samples;
    h.size = {metres, metres};
    h.heights.resize(std::size_t(samples) * samples);
    // There is one cell fewer than samples: 21 samples over 100 m give cells of 5 m.
    float cell = metres / float(samples - 1);
    // Rows run along z, so sample (x, z) sits at index z * samples + x.
    for (int z = 0; z < samples; ++z)
        for (int x = 0; x < samples; ++x)
            h.heights[std::size_t(z) * samples + x] = height(x * cell, z * cell);
    return h;
}

} // namespace physics_test
