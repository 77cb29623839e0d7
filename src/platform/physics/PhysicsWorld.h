#pragma once

namespace eng {
class Engine;
// Placeholder until the Bullet world lands.
class PhysicsWorld {
public:
    explicit PhysicsWorld(Engine& e) : engine_(e) {}
    void step(float) {}
    void sceneUnloaded() {}
private:
    Engine& engine_;
};
} // namespace eng
