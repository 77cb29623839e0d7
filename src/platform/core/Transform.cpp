#include "platform/core/Transform.h"
#include "platform/core/SceneObject.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/euler_angles.hpp>

namespace eng {

void Transform::touch() {
    ++version_;
    // Descendants count as changed too, because their world values depend on this transform.
    for (Transform* c : children_)
        c->touch();
}

void Transform::setLocalPosition(glm::vec3 p) {
    localPosition_ = p;
    touch();
}
void Transform::setLocalRotation(glm::quat q) {
    // Keeps the stored rotation at unit length, so rounding does not build up over repeated
    // products.
    localRotation_ = glm::normalize(q);
    touch();
}
void Transform::setLocalScale(glm::vec3 s) {
    localScale_ = s;
    touch();
}

glm::mat4 Transform::localMatrix() const {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_);
    // Scale applies first, then rotation, then translation: point (1,0,0) with scale 2, 90 degrees
    // about y and position (5,0,0) ends at (5,0,-2).
    return glm::scale(m, localScale_);
}

glm::mat4 Transform::localToWorld() const {
    return kept(world_, [&] { return parent_ ? parent_->localToWorld() * localMatrix() : localMatrix(); });
}

glm::mat4 Transform::worldToLocal() const {
    return kept(inverse_, [&] { return glm::inverse(localToWorld()); });
}

glm::vec3 Transform::position() const {
    return parent_ ? glm::vec3(parent_->localToWorld() * glm::vec4(localPosition_, 1.0f)) : localPosition_;
}

glm::quat Transform::rotation() const {
    return kept(rotation_, [&] { return parent_ ? parent_->rotation() * localRotation_ : localRotation_; });
}

glm::vec3 Transform::lossyScale() const {
    // Multiplies axis by axis and ignores rotation, so it is only approximate below a rotated
    // parent with uneven scale.
    return parent_ ? parent_->lossyScale() * localScale_ : localScale_;
}

void Transform::setPosition(glm::vec3 p) {
    // Under an unrotated parent at x 10 with scale 2, world x 14 is stored as local x 2.
    setLocalPosition(parent_ ? glm::vec3(parent_->worldToLocal() * glm::vec4(p, 1.0f)) : p);
}

void Transform::setRotation(glm::quat q) {
    setLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * q : q);
}

void Transform::setPositionAndRotation(glm::vec3 p, glm::quat q) {
    setPosition(p);
    setRotation(q);
}

glm::quat Transform::fromEuler(glm::vec3 d) {
    glm::vec3 r = glm::radians(d);
    // Turns about z first, then x, then y; toEuler extracts in this same order, so the two must
    // change together.
    return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
           glm::angleAxis(r.z, glm::vec3(0, 0, 1));
}

glm::vec3 Transform::toEuler(glm::quat q) {
    float x, y, z;
    glm::extractEulerAngleYXZ(glm::mat4_cast(q), y, x, z);
    glm::vec3 d = glm::degrees(glm::vec3(x, y, z));
    for (int i = 0; i < 3; ++i)
        if (d[i] < 0) d[i] += 360.0f;
    return d;
}

glm::vec3 Transform::eulerAngles() const {
    return toEuler(rotation());
}
void Transform::setEulerAngles(glm::vec3 degrees) {
    setRotation(fromEuler(degrees));
}

void Transform::orbit(glm::vec3 point, glm::vec3 axis, float degrees) {
    glm::quat q = glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
    glm::vec3 p = position();
    setPosition(point + q * (p - point));
    setRotation(q * rotation());
}

void Transform::lookAt(glm::vec3 target, glm::vec3 worldUp) {
    glm::vec3 dir = target - position();
    // A target at this position gives no direction to normalize, so the rotation is left alone.
    if (glm::length(dir) < 1e-6f) return;
    setRotation(glm::quatLookAtLH(glm::normalize(dir), worldUp));
}

Transform* Transform::find(const std::string& name) const {
    for (Transform* c : children_)
        if (c->object().name == name) return c;
    return nullptr;
}

void Transform::detachChild(Transform* c) {
    children_.erase(std::remove(children_.begin(), children_.end(), c), children_.end());
}

void Transform::setParent(Transform* parent, bool keepWorld) {
    if (parent == parent_) return;
    // The world pose must be read while the old parent is still linked. Scale is not saved: the
    // local scale stays, so the world scale may change.
    glm::vec3 wp = position();
    glm::quat wr = rotation();
    if (parent_) parent_->detachChild(this);
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    if (keepWorld) {
        setPosition(wp);
        setRotation(wr);
    } else {
        touch();
    }
    owner_.parentChanged();
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_)
        t = t->parent_;
    return t;
}

} // namespace eng
