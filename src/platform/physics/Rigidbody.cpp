#include "platform/physics/Rigidbody.h"
#include "platform/physics/BulletMath.h"
#include "platform/physics/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>

namespace eng {

Rigidbody::Rigidbody() = default;
Rigidbody::~Rigidbody() = default;

bool Rigidbody::ensureBody() const {
    // Only a registered component can gain a body from a flush; callers must still handle false.
    if (!body_ && registered_) service<PhysicsWorld>().flush();
    return body_ != nullptr;
}

glm::vec3 Rigidbody::velocity() const {
    return body_ ? bt::vec(body_->getLinearVelocity()) : velocity_;
}

void Rigidbody::setVelocity(glm::vec3 v) {
    if (kinematic_) return; // frozen bodies stay frozen
    // Stored even when there is no body, so velocity() returns it straight away.
    velocity_ = v;
    if (body_) {
        body_->setLinearVelocity(bt::vec(v));
        // Bullet does not move a sleeping body, so a new velocity needs it awake.
        body_->activate(true);
    }
}

glm::vec3 Rigidbody::angularVelocity() const {
    return body_ ? bt::vec(body_->getAngularVelocity()) : angularVelocity_;
}

void Rigidbody::setAngularVelocity(glm::vec3 w) {
    if (kinematic_) return;
    angularVelocity_ = w;
    if (body_) {
        body_->setAngularVelocity(bt::vec(w));
        body_->activate(true);
    }
}

glm::vec3 Rigidbody::pointVelocity(glm::vec3 worldPoint) const {
    if (!body_) return velocity_;
    // Bullet expects an offset from the centre of mass in world axes, and adds spin cross offset:
    // spin (0,1,0) at offset (1,0,0) adds (0,0,-1).
    return bt::vec(body_->getVelocityInLocalPoint(bt::vec(worldPoint) - body_->getCenterOfMassPosition()));
}

void Rigidbody::setKinematic(bool kinematic) {
    if (kinematic_ == kinematic) return;
    kinematic_ = kinematic;
    // Cleared directly, because the setters now return early.
    if (kinematic) velocity_ = angularVelocity_ = glm::vec3(0.0f);
    if (body_) service<PhysicsWorld>().setKinematic(*this, kinematic);
}

namespace {

// The one reading of a force mode: a force over the step or an impulse now, the mass folded in
// for accelerations; a velocity change goes to `velocity` (exact where there is no lever arm).
template <class Force, class Impulse, class Velocity>
void push(PushKind mode, float mass, const btVector3& v, Force force, Impulse impulse, Velocity velocity) {
    switch (mode) {
    case PushKind::Force:
        force(v);
        break;
    case PushKind::Acceleration:
        force(v * mass);
        break;
    case PushKind::Impulse:
        impulse(v);
        break;
    case PushKind::SpeedChange:
        velocity(v);
        break;
    }
}

} // namespace

void Rigidbody::addForce(glm::vec3 force, PushKind mode) {
    if (kinematic_ || !ensureBody()) return;
    btRigidBody& b = *body_;
    push(
        mode, mass, bt::vec(force), [&](const btVector3& f) { b.applyCentralForce(f); },
        [&](const btVector3& f) { b.applyCentralImpulse(f); },
        [&](const btVector3& dv) { b.setLinearVelocity(b.getLinearVelocity() + dv); });
    b.activate(true);
}

void Rigidbody::addForceAtPosition(glm::vec3 force, glm::vec3 worldPoint, PushKind mode) {
    if (kinematic_ || !ensureBody()) return;
    btRigidBody& b = *body_;
    btVector3 rel = bt::vec(worldPoint) - b.getCenterOfMassPosition();
    push(
        mode, mass, bt::vec(force), [&](const btVector3& f) { b.applyForce(f, rel); },
        [&](const btVector3& f) { b.applyImpulse(f, rel); },
        [&](const btVector3& dv) { b.applyImpulse(dv * mass, rel); });
    b.activate(true);
}

void Rigidbody::addTorque(glm::vec3 torque, PushKind mode) {
    if (kinematic_ || !ensureBody()) return;
    btRigidBody& b = *body_;
    push(
        mode, mass, bt::vec(torque), [&](const btVector3& t) { b.applyTorque(t); },
        [&](const btVector3& t) { b.applyTorqueImpulse(t); },
        [&](const btVector3& dw) { b.setAngularVelocity(b.getAngularVelocity() + dw); });
    b.activate(true);
}

glm::vec3 Rigidbody::worldCenterOfMass() const {
    return body_ ? bt::vec(body_->getCenterOfMassPosition()) : transform().transformPoint(centerOfMass);
}

bool Rigidbody::isSleeping() const {
    // Without a body this is false, not asleep.
    return body_ && !body_->isActive();
}

void Rigidbody::wakeUp() {
    if (body_) body_->activate(true);
}

void Rigidbody::refresh() {
    if (registered_) service<PhysicsWorld>().changed(*this);
}

void Rigidbody::onEnable() {
    service<PhysicsWorld>().add(*this);
}
void Rigidbody::onDisable() {
    service<PhysicsWorld>().remove(*this);
}

} // namespace eng
