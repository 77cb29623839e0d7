#include "platform/physics/Rigidbody.h"
#include "platform/physics/BulletMath.h"
#include "platform/physics/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>

namespace eng {

Rigidbody::Rigidbody() = default;
Rigidbody::~Rigidbody() = default;

bool Rigidbody::ensureBody() const {
    if (!body_ && registered_) service<PhysicsWorld>().flush();
    return body_ != nullptr;
}

glm::vec3 Rigidbody::velocity() const {
    return body_ ? bt::vec(body_->getLinearVelocity()) : velocity_;
}

void Rigidbody::setVelocity(glm::vec3 v) {
    if (kinematic_) return; // frozen bodies stay frozen
    velocity_ = v;
    if (body_) {
        body_->setLinearVelocity(bt::vec(v));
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
    return bt::vec(body_->getVelocityInLocalPoint(bt::vec(worldPoint) - body_->getCenterOfMassPosition()));
}

void Rigidbody::setKinematic(bool kinematic) {
    if (kinematic_ == kinematic) return;
    kinematic_ = kinematic;
    if (kinematic) velocity_ = angularVelocity_ = glm::vec3(0.0f);
    if (body_) service<PhysicsWorld>().setKinematic(*this, kinematic);
}

void Rigidbody::addForce(glm::vec3 force, ForceMode mode) {
    if (kinematic_ || !ensureBody()) return;
    btVector3 f = bt::vec(force);
    switch (mode) {
    case ForceMode::Force:
        body_->applyCentralForce(f);
        break;
    case ForceMode::Acceleration:
        body_->applyCentralForce(f * mass);
        break;
    case ForceMode::Impulse:
        body_->applyCentralImpulse(f);
        break;
    case ForceMode::VelocityChange:
        body_->setLinearVelocity(body_->getLinearVelocity() + f);
        break;
    }
    body_->activate(true);
}

void Rigidbody::addForceAtPosition(glm::vec3 force, glm::vec3 worldPoint, ForceMode mode) {
    if (kinematic_ || !ensureBody()) return;
    btVector3 f = bt::vec(force);
    btVector3 rel = bt::vec(worldPoint) - body_->getCenterOfMassPosition();
    switch (mode) {
    case ForceMode::Force:
        body_->applyForce(f, rel);
        break;
    case ForceMode::Acceleration:
        body_->applyForce(f * mass, rel);
        break;
    case ForceMode::Impulse:
        body_->applyImpulse(f, rel);
        break;
    case ForceMode::VelocityChange:
        body_->applyImpulse(f * mass, rel);
        break;
    }
    body_->activate(true);
}

void Rigidbody::addTorque(glm::vec3 torque, ForceMode mode) {
    if (kinematic_ || !ensureBody()) return;
    btVector3 t = bt::vec(torque);
    switch (mode) {
    case ForceMode::Force:
        body_->applyTorque(t);
        break;
    case ForceMode::Acceleration:
        body_->applyTorque(t * mass);
        break;
    case ForceMode::Impulse:
        body_->applyTorqueImpulse(t);
        break;
    case ForceMode::VelocityChange:
        body_->setAngularVelocity(body_->getAngularVelocity() + t);
        break;
    }
    body_->activate(true);
}

glm::vec3 Rigidbody::worldCenterOfMass() const {
    return body_ ? bt::vec(body_->getCenterOfMassPosition()) : transform().transformPoint(centerOfMass);
}

bool Rigidbody::isSleeping() const {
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
