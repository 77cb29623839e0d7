#pragma once
#include "platform/core/Component.h"
#include "platform/physics/PhysicsTag.h"

#include <glm/glm.hpp>
#include <memory>
#include <vector>

class btCompoundShape;
class btRigidBody;

namespace eng {

class Collider;

enum class PushKind {
    Force,        // newtons, over this step
    Acceleration, // m/s², over this step, whatever the mass
    Impulse,      // N·s, at once
    SpeedChange,  // m/s, at once, whatever the mass
};

// A body moved by the physics. Its colliders are the non-trigger colliders of its object and of the
// children that have no body of their own. Kinematic bodies stay exactly where they are (or where
// game code puts them) and push dynamic ones away without being pushed.
class Rigidbody : public Component {
  public:
    Rigidbody();
    ~Rigidbody() override;

    float mass = 1.0f;
    float drag = 0.0f;         // 1/s: velocity decays by e^(-drag·t)
    float angularDrag = 0.05f; // 1/s
    bool useGravity = true;
    glm::vec3 centerOfMass{0.0f}; // in the object's local frame
    bool canSleep = true;         // a body whose actions push it every step (a vehicle) must stay awake

    glm::vec3 velocity() const;
    void setVelocity(glm::vec3 v);
    glm::vec3 angularVelocity() const; // rad/s, world axes
    void setAngularVelocity(glm::vec3 w);
    // Velocity of the body at a world point, spin included. (Kept for completeness, as are the pushes
    // at a point, the torque, the centre of mass and sleep below: nothing in the game calls them yet.)
    glm::vec3 pointVelocity(glm::vec3 worldPoint) const;

    bool isKinematic() const { return kinematic_; }
    void setKinematic(bool kinematic);

    void addForce(glm::vec3 force, PushKind mode = PushKind::Force);
    void addForceAtPosition(glm::vec3 force, glm::vec3 worldPoint, PushKind mode = PushKind::Force);
    void addTorque(glm::vec3 torque, PushKind mode = PushKind::Force);

    // The centre of mass in world space.
    glm::vec3 worldCenterOfMass() const;
    bool isSleeping() const;
    void wakeUp();

    // After changing mass, drag, gravity or the centre of mass of a live body.
    void refresh();

    // Null until the world has made it (the first step or query after enabling).
    btRigidBody* bulletBody() const { return body_.get(); }
    // Counts the Bullet bodies made for this component, so holders of the old one can tell.
    unsigned bodySerial() const { return bodySerial_; }
    const std::vector<Ref<Collider>>& colliders() const { return parts_; }

    void onEnable() override;
    void onDisable() override;

  private:
    friend class PhysicsWorld;

    bool ensureBody() const;

    bool kinematic_ = false;
    glm::vec3 velocity_{0.0f};
    glm::vec3 angularVelocity_{0.0f};
    bool registered_ = false;
    bool dirty_ = false;
    unsigned writtenVersion_ = 0;
    unsigned bodySerial_ = 0;
    PhysicsTag tag_;
    std::unique_ptr<btCompoundShape> compound_;
    std::unique_ptr<btRigidBody> body_;
    std::vector<Ref<Collider>> parts_; // child i of the compound
};

} // namespace eng
