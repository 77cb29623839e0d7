#include "platform/vehicle/BodyLean.h"
#include "platform/core/Runtime.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
constexpr float kG = 9.81f;
} // namespace

void BodyLean::Spring::toward(float target, float w, float zeta, float dt) {
    v += (w * w * (target - x) - 2.0f * zeta * w * v) * dt;
    x += v * dt;
}

SceneObject* BodyLean::shell() {
    if (!shell_) shell_ = object().findChild(bodyName);
    return shell_.get();
}

void BodyLean::onStart() {
    if (SceneObject* s = shell()) {
        rest_ = s->transform().localPosition();
        haveRest_ = true;
    } else {
        log().write("BodyLean on '" + name() + "': no child '" + bodyName + "' to lean");
    }
}

// The shell's lean follows the acceleration the vehicle feels, in its own frame.
void BodyLean::onPhysicsStep() {
    Rigidbody* rb = object().getComponent<Rigidbody>();
    float dt = time().fixedDeltaTime;
    if (!rb || dt <= 0.0f) return;
    glm::vec3 v = rb->velocity();
    if (rb->isKinematic()) {
        haveVelocity_ = false; // held still: no kick when it lets go
        return;
    }
    glm::vec3 a = haveVelocity_ ? (v - lastVelocity_) / dt : glm::vec3(0.0f);
    lastVelocity_ = v;
    haveVelocity_ = true;
    glm::vec3 local = glm::inverse(transform().rotation()) * a;
    // A turn to the right pushes the weight to the left: the right side rises. Braking dips the nose.
    float roll = std::clamp(rollPerG * local.x / kG, -maxRoll, maxRoll);
    float pitch = std::clamp(-pitchPerG * local.z / kG, -maxPitch, maxPitch);
    float sink = std::clamp(sinkPerG * std::max(0.0f, local.y) / kG, 0.0f, maxSink);
    roll_.toward(roll, frequency, damping, dt);
    pitch_.toward(pitch, frequency, damping, dt);
    sink_.toward(sink, frequency * 1.3f, damping, dt);
}

void BodyLean::onFrame() {
    SceneObject* s = shell();
    if (!s || !haveRest_) return;
    glm::quat lean = glm::angleAxis(glm::radians(roll_.x), glm::vec3(0, 0, 1)) *
                     glm::angleAxis(glm::radians(pitch_.x), glm::vec3(1, 0, 0));
    s->transform().setLocalRotation(lean);
    s->transform().setLocalPosition(rest_ - glm::vec3(0, sink_.x, 0));
}

} // namespace eng
