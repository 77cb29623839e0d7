#pragma once
#include "platform/core/Component.h"

#include <glm/glm.hpp>

namespace eng {

class VehicleController;

// One wheel of a vehicle, on a child object of it: a suspension ray with a tyre. Its object's place
// when the vehicle binds it is the wheel centre at rest; from then on the vehicle moves the object
// (suspension, steering, spin) for rendering.
class WheelProbe : public Component {
  public:
    float radius = 0.42f;
    float suspensionRestLength = 0.35f;
    float suspensionTravel = 0.3f;
    float suspensionStiffness = 32.0f;  // per kg of vehicle
    float suspensionCompression = 2.6f; // damping, per kg
    float suspensionRelaxation = 3.6f;
    float grip = 1.2f;
    float rollInfluence = 0.08f;
    bool steers = false;
    bool drives = true;

    // Set by the vehicle every step.
    float motorTorque = 0.0f; // N·m, negative backwards
    float brakeTorque = 0.0f; // N·m
    float steerAngle = 0.0f;  // degrees, positive to the right

    bool isGrounded() const;
    float rpm() const;              // revolutions per minute, negative rolling backwards
    float suspensionLength() const; // m, current
    // 1 while the tyre holds, less while it slides.
    float traction() const;
    // What the tyre did in the last step: its slip ratio (+ spinning, -1 locked), its slip angle (rad),
    // its combined slip over the peak (past 1 it slides), the load on it (N) and its spin (rad/s).
    float slipRatio() const { return slipRatio_; }
    float slipAngle() const { return slipAngle_; }
    float slip() const { return slip_; }
    // m/s the tread scrubs over the ground: across the wheel and along it (spinning or locked).
    float slideSpeed() const { return slideSpeed_; }
    float load() const { return load_; }
    float spinSpeed() const { return omega_; }
    glm::vec3 contactPoint() const;
    glm::vec3 contactNormal() const;
    // The ground under the tyre at the last step: its grip and rolling resistance.
    float groundGrip() const { return groundGrip_; }
    float groundRolling() const { return groundRolling_; }
    VehicleController* vehicle() const { return vehicle_; }

    void onEnable() override;
    void onDisable() override;

  private:
    friend class VehicleController;
    VehicleController* vehicle_ = nullptr;
    int index_ = -1;
    bool mounted_ = false;
    bool locked_ = false; // held by the handbrake: slides instead of rolling
    float spin_ = 0.0f;   // radians, for the wheel object
    float rpm_ = 0.0f;
    float groundGrip_ = 1.0f;
    float groundRolling_ = 0.0f;
    float groundSpeedLoss_ = 0.0f;
    float groundSink_ = 0.0f;
    float omega_ = 0.0f; // rad/s the wheel turns, positive rolling forwards
    float slipRatio_ = 0.0f;
    float slipAngle_ = 0.0f;
    float slip_ = 0.0f;
    float slideSpeed_ = 0.0f;
    float load_ = 0.0f;     // N, following the suspension's force with a little lag
    glm::vec3 mount_{0.0f}; // wheel centre at rest, in the vehicle's frame
};

} // namespace eng
