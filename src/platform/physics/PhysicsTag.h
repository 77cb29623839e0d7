#pragma once

namespace eng {

class Collider;
class Rigidbody;

// The user pointer of every Bullet object of the engine: what it stands for.
struct PhysicsTag {
    enum class Kind { Body, Static, Trigger };
    Kind kind = Kind::Static;
    Rigidbody* body = nullptr;    // the body itself, or the body a trigger rides on
    Collider* collider = nullptr; // statics and triggers
    int layer = 0;
};

} // namespace eng
