#pragma once
#include "platform/core/Component.h"
#include "platform/physics/PhysicsWorld.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

namespace eng {

class HeightfieldCollider;

// The chase camera: moves its object (which carries the Camera) behind and above its target, with
// smoothing, and keeps it above the ground and out of the terrain between it and the target.
class VehicleCamera : public Component {
  public:
    float distance = 7.5f;        // m behind the target
    float height = 3.0f;          // m above it
    float lookHeight = 1.2f;      // the point looked at, above the target's origin
    float followSharpness = 5.0f; // 1/s: how fast the position catches up
    float turnSharpness = 3.0f;   // 1/s: how fast it swings round behind a turning target
    float groundClearance = 0.8f; // m kept between the camera and the ground
    std::uint32_t obstacleLayers = kAllLayers;

    void setTarget(SceneObject* target);
    SceneObject* target() const { return target_.get(); }
    // Jumps to the chase position now, without smoothing (after a respawn).
    void snapToTarget();

    void onStart() override;
    void onLateFrame() override;

  private:
    void follow(float dt, bool snap);
    glm::vec3 keepClear(glm::vec3 aim, glm::vec3 pos);
    float groundBelow(glm::vec3 p, float from);

    Ref<SceneObject> target_;
    std::vector<Ref<HeightfieldCollider>> terrain_;
    bool placed_ = false;
    float yaw_ = 0.0f;
};

} // namespace eng
