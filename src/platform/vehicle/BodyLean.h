#pragma once
#include "platform/core/Component.h"

#include <glm/glm.hpp>
#include <string>

namespace eng {

class Rigidbody;

// The weight of a vehicle you can see: its body (a child object, the visible shell) leans out in
// corners, dips its nose under braking, squats under acceleration and sinks on a hard landing, on a
// damped spring so it settles with a little sway. The physics body itself stays as Bullet has it;
// only the shell moves.
class BodyLean : public Component {
  public:
    std::string bodyName = "Body";
    float rollPerG = 8.0f;  // degrees of lean per g of cornering
    float pitchPerG = 4.0f; // degrees of dip per g of braking (squat under acceleration)
    float sinkPerG = 0.05f; // metres the shell sinks per g of landing
    float maxRoll = 9.0f;   // degrees
    float maxPitch = 6.0f;  // degrees
    float maxSink = 0.12f;  // metres
    float frequency = 7.0f; // 1/s: the shell's spring
    float damping = 0.55f;  // share of critical damping: a little sway before it settles

    float roll() const { return roll_.x; }   // degrees, positive: the right side up
    float pitch() const { return pitch_.x; } // degrees, positive: the nose down
    float sink() const { return sink_.x; }   // metres down

    void onStart() override;
    void onPhysicsStep() override;
    void onFrame() override;

  private:
    // Value and rate of one damped spring.
    struct Spring {
        float x = 0.0f;
        float v = 0.0f;
        void toward(float target, float w, float zeta, float dt);
    };

    SceneObject* shell();

    Ref<SceneObject> shell_;
    glm::vec3 rest_{0.0f};
    bool haveRest_ = false;
    glm::vec3 lastVelocity_{0.0f};
    bool haveVelocity_ = false;
    Spring roll_, pitch_, sink_;
};

} // namespace eng
