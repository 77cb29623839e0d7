#include "platform/vehicle/VehicleCamera.h"
#include "platform/core/Runtime.h"
#include "platform/physics/HeightfieldCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/Angles.h"

#include <algorithm>
#include <cmath>

namespace eng {

void VehicleCamera::setTarget(SceneObject* target) {
    target_ = target;
    placed_ = false; // a new target is picked up at once, not swept to
}

void VehicleCamera::snapToTarget() {
    placed_ = false;
    follow(0.0f, true);
}

void VehicleCamera::onStart() {
    terrain_.clear();
    for (HeightfieldCollider* h : runtime().findObjectsOfType<HeightfieldCollider>())
        terrain_.emplace_back(h);
}

void VehicleCamera::onLateFrame() {
    follow(time().deltaTime, !placed_);
}

void VehicleCamera::follow(float dt, bool snap) {
    SceneObject* t = target_.get();
    if (!t) return;
    Transform& tt = t->transform();
    glm::vec3 tp = tt.position();
    glm::vec3 f = tt.forward();
    f.y = 0.0f;
    float wantYaw = glm::length(f) > 0.1f ? std::atan2(f.x, f.z) : yaw_;
    if (snap)
        yaw_ = wantYaw;
    else
        yaw_ = wrapAngle(yaw_ + wrapAngle(wantYaw - yaw_) * (1.0f - std::exp(-turnSharpness * dt)));

    glm::vec3 behind(-std::sin(yaw_), 0.0f, -std::cos(yaw_));
    glm::vec3 aim = tp + glm::vec3(0, lookHeight, 0);
    glm::vec3 want = tp + behind * distance + glm::vec3(0, height, 0);
    glm::vec3 pos =
        snap ? want : glm::mix(transform().position(), want, 1.0f - std::exp(-followSharpness * dt));
    pos = keepClear(aim, pos);
    transform().setPosition(pos);
    transform().lookAt(aim);
    placed_ = true;
}

// Highest ground under p, looking down from `from` (so a bridge overhead does not count).
float VehicleCamera::groundBelow(glm::vec3 p, float from) {
    float ground = -1e9f;
    for (auto& r : terrain_)
        if (HeightfieldCollider* h = r.get())
            if (auto y = h->heightAt(p.x, p.z)) ground = std::max(ground, *y);
    const Rigidbody* own = target_ ? target_->getComponent<Rigidbody>() : nullptr;
    if (auto hit = service<PhysicsWorld>().raycast({p.x, from, p.z}, {p.x, p.y - 50.0f, p.z}, obstacleLayers,
                                                   TriggerQuery::Ignore, own))
        ground = std::max(ground, hit->point.y);
    return ground;
}

glm::vec3 VehicleCamera::keepClear(glm::vec3 aim, glm::vec3 pos) {
    float top = std::max(pos.y, aim.y) + 1.0f;
    float ground = groundBelow(pos, top);
    pos.y = std::max(pos.y, ground + groundClearance);
    // Terrain between the target and the camera: come in front of it.
    const Rigidbody* own = target_ ? target_->getComponent<Rigidbody>() : nullptr;
    if (auto hit = service<PhysicsWorld>().raycast(aim, pos, obstacleLayers, TriggerQuery::Ignore, own)) {
        glm::vec3 toAim = aim - hit->point;
        float len = glm::length(toAim);
        pos = hit->point + (len > 1e-3f ? toAim / len : glm::vec3(0, 1, 0)) * std::min(0.5f, len * 0.5f) +
              hit->normal * 0.2f;
        ground = groundBelow(pos, std::max(pos.y, aim.y) + 1.0f);
        pos.y = std::max(pos.y, ground + groundClearance);
    }
    return pos;
}

} // namespace eng
