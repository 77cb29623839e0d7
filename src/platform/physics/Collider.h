#pragma once
#include "platform/core/Component.h"
#include "platform/physics/PhysicsTag.h"

#include <glm/glm.hpp>
#include <memory>
#include <vector>

class btCollisionObject;
class btCollisionShape;
class btStridingMeshInterface;

namespace eng {

class Rigidbody;

// What a tyre feels on a collider: its grip multiplies the tyre's own peak, and its rolling
// resistance (a share of the load on the wheel) adds to the tyre's. Loose ground gives way the faster
// the tyre goes over it.
struct GroundMaterial {
    float grip = 1.0f;              // share of the tyre's peak grip
    float rollingResistance = 0.0f; // N per N of load
    float speedLoss = 0.0f;         // share of the grip lost per m/s of speed
    float sinkDrag = 0.0f;          // N per N of load per (m/s)²: soft ground ploughed at speed
};

// A Bullet shape with whatever storage it reads from; members go in reverse, shape first.
struct ShapeBuild {
    ShapeBuild();
    ~ShapeBuild();
    ShapeBuild(ShapeBuild&&) noexcept;
    ShapeBuild& operator=(ShapeBuild&&) noexcept;

    std::vector<float> floats;
    std::vector<int> ints;
    std::unique_ptr<btStridingMeshInterface> mesh;
    std::unique_ptr<btCollisionShape> shape;
    // Or a shape made once and shared, held while this lasts (Bullet only reads a shape).
    std::shared_ptr<btCollisionShape> common;
    glm::vec3 offset{0.0f}; // where the shape's origin sits in the object's (scaled) frame

    btCollisionShape* get() const { return shape ? shape.get() : common.get(); }
};

// Base of every collider. A non-trigger collider under a rigid body becomes part of that body; one
// without a body is static. A trigger is a volume of its own that follows its object and reports
// colliders entering and leaving it, provided one of the two rides on a rigid body.
//
// Changing a field of a live collider takes effect after refresh().
class Collider : public Component {
  public:
    Collider();
    ~Collider() override;

    bool isTrigger = false;
    glm::vec3 center{0.0f}; // in the object's local frame
    float friction = 0.6f;
    float restitution = 0.0f;
    GroundMaterial ground;

    // The ground under a world point on this collider (terrain has more than one).
    virtual GroundMaterial groundAt(glm::vec3 point) const;

    // The body of this object or of the nearest ancestor that has one (enabled), else null.
    Rigidbody* attachedRigidbody() const;
    void refresh();

    // Terrain and meshes cannot move: on a body they are left out of it, with a log line.
    virtual bool staticOnly() const { return false; }
    // Bullet's shape for this collider at the object's scale.
    virtual ShapeBuild makeShape(glm::vec3 scale) const = 0;

    void onEnable() override;
    void onDisable() override;

  private:
    friend class PhysicsWorld;
    enum class Role { None, Static, Trigger, Part };

    bool registered_ = false;
    bool dirty_ = false;
    Role role_ = Role::None;
    Rigidbody* partOf_ = nullptr;
    unsigned writtenVersion_ = 0;
    glm::vec3 offset_{0.0f};
    PhysicsTag tag_;
    ShapeBuild own_;  // statics and triggers
    ShapeBuild part_; // as a child of its body's compound
    std::unique_ptr<btCollisionObject> object_;
};

} // namespace eng
