#pragma once
#include "platform/core/Component.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/WheelProbe.h"

#include <vector>

// Dust under a vehicle: its dust effects play while it is on the ground and faster than 5 units a
// second, and stop otherwise.
class HitGround : public eng::Component {
  public:
    std::vector<eng::Ref<eng::WheelProbe>> wheelCol;
    std::vector<eng::Ref<eng::SceneObject>> dustFx; // each with a particle system
    eng::Ref<eng::Rigidbody> playerRigid;
    float playerSpeed = 0.0f;

    void onStart() override;
    void onPhysicsStep() override;
    void onFrame() override;

    bool grounded() const { return isGrounded; }

  private:
    void BlowDust();

    bool isGrounded = false;
    bool warnedNoBody_ = false;
};
