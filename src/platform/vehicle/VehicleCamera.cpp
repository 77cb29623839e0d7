#include "platform/vehicle/VehicleCamera.h"
#include "platform/core/Runtime.h"
#include "platform/input/Input.h"
#include "platform/physics/HeightfieldCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "platform/store/PrefsStore.h"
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

void VehicleCamera::setView(int index) {
    if (views.empty()) return;
    view_ = ((index % int(views.size())) + int(views.size())) % int(views.size());
    const View& v = views[std::size_t(view_)];
    distance = v.distance;
    height = v.height;
    lookHeight = v.lookHeight;
    placed_ = false; // a cut, not a sweep
}

void VehicleCamera::cycleView() {
    setView(view_ + 1);
    if (!viewKey.empty()) service<PrefsStore>().setInt(viewKey, view_);
}

void VehicleCamera::onStart() {
    terrain_.clear();
    for (HeightfieldCollider* h : runtime().all<HeightfieldCollider>())
        terrain_.emplace_back(h);
    if (!viewKey.empty() && service<PrefsStore>().hasKey(viewKey)) {
        int stored = service<PrefsStore>().getInt(viewKey);
        if (stored < 0 || stored >= int(views.size()))
            log().write("VehicleCamera: stored view " + std::to_string(stored) + " is not one of the " +
                        std::to_string(views.size()) + "; using the first");
        setView(stored >= 0 && stored < int(views.size()) ? stored : 0);
    }
}

void VehicleCamera::onLateFrame() {
    const Input& in = service<Input>();
    bool cycle = in.keyHeld(Key::C);
    if (cycle && !cycleHeld_) cycleView();
    cycleHeld_ = cycle;
    bool back = in.keyHeld(Key::B);
    if (back != lookingBack_) placed_ = false; // looking back and forth again are cuts
    lookingBack_ = back;
    // Where nothing is drawn nobody sees the view: the camera need not follow.
    if (const RenderSettings* drawn = services().find<RenderSettings>(); drawn && !drawn->seen) return;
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
    if (lookingBack_) wantYaw = wrapAngle(wantYaw + kPi);
    if (snap) {
        yaw_ = wantYaw;
        yawSpeed_ = 0.0f;
        rise_ = tp.y;
    } else if (dt > 0.0f) {
        // A critically damped spring on the heading: it swings round without overshoot. Stepped
        // explicitly it is only stable for steps well under 2 / sharpness, so a long frame is taken
        // in short pieces.
        const float w = turnSharpness;
        const float piece = std::max(0.25f / std::max(w, 1.0f), 1e-3f);
        const int pieces = std::clamp(int(std::ceil(dt / piece)), 1, 1000);
        const float h = dt / float(pieces);
        for (int i = 0; i < pieces; ++i) {
            float err = wrapAngle(wantYaw - yaw_);
            yawSpeed_ += (w * w * err - 2.0f * w * yawSpeed_) * h;
            yaw_ = wrapAngle(yaw_ + yawSpeed_ * h);
        }
        rise_ += (tp.y - rise_) * (1.0f - std::exp(-riseSharpness * dt));
    }

    Camera* cam = object().getComponent<Camera>();
    const Rigidbody* body = t->getComponent<Rigidbody>();
    float speed = body ? glm::length(body->velocity()) : 0.0f;
    float fov = baseFieldOfView + std::min(maxExtraFieldOfView, speed * fieldOfViewPerSpeed);
    if (cam) cam->fieldOfView = fov;

    const View* v = views.empty() ? nullptr : &views[std::size_t(view_)];
    if (v && v->bonnet) {
        // On the bonnet, looking where the vehicle looks (or behind).
        glm::vec3 eye = tt.transformPoint({0.0f, v->height, 0.6f});
        glm::vec3 ahead = lookingBack_ ? -tt.forward() : tt.forward();
        transform().setPosition(eye);
        transform().lookAt(eye + ahead * 20.0f + tt.up() * (v->lookHeight - v->height));
        placed_ = true;
        return;
    }

    // Wider view, nearer camera: the vehicle keeps its size on screen.
    float keep = std::tan(glm::radians(baseFieldOfView) * 0.5f) / std::tan(glm::radians(fov) * 0.5f);
    glm::vec3 behind(-std::sin(yaw_), 0.0f, -std::cos(yaw_));
    glm::vec3 follow(tp.x, rise_, tp.z);
    glm::vec3 aim = tp + glm::vec3(0, lookHeight, 0);
    glm::vec3 want = follow + behind * distance * keep + glm::vec3(0, height * keep, 0);
    // Where nothing is drawn nobody sees the view: the rays that keep it out of the ground are spared.
    const RenderSettings* drawn = services().find<RenderSettings>();
    glm::vec3 pos = drawn && !drawn->seen ? want : keepClear(aim, tp, want);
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

// Something solid between `from` and the camera: come in front of it.
glm::vec3 VehicleCamera::pullIn(glm::vec3 from, glm::vec3 pos) {
    const Rigidbody* own = target_ ? target_->getComponent<Rigidbody>() : nullptr;
    auto hit = service<PhysicsWorld>().raycast(from, pos, obstacleLayers, TriggerQuery::Ignore, own);
    if (!hit) return pos;
    glm::vec3 toFrom = from - hit->point;
    float len = glm::length(toFrom);
    return hit->point + (len > 1e-3f ? toFrom / len : glm::vec3(0, 1, 0)) * std::min(0.5f, len * 0.5f) +
           hit->normal * 0.05f;
}

glm::vec3 VehicleCamera::keepClear(glm::vec3 aim, glm::vec3 centre, glm::vec3 pos) {
    float top = std::max(pos.y, aim.y) + 1.0f;
    float ground = groundBelow(pos, top);
    pos.y = std::max(pos.y, ground + groundClearance);
    // Both the point looked at and the vehicle's centre stay in sight; lifting off the ground may put
    // the camera behind something again, so look twice.
    for (int pass = 0; pass < 2; ++pass) {
        glm::vec3 before = pos;
        pos = pullIn(aim, pos);
        pos = pullIn(centre, pos);
        ground = groundBelow(pos, std::max(pos.y, aim.y) + 1.0f);
        pos.y = std::max(pos.y, ground + groundClearance);
        if (pos == before) break;
    }
    return pos;
}

} // namespace eng
