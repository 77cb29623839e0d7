#pragma once
#include "platform/core/Component.h"
#include "platform/physics/PhysicsWorld.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <vector>

namespace eng {

class Camera;
class HeightfieldCollider;

// The chase camera: moves its object (which carries the Camera) behind and above its target. It
// swings round behind a turning target on a damped spring but keeps its distance, so the vehicle
// stays the same size on screen at any speed; the view widens a little with speed (and the distance
// follows, so the size still holds). Nothing solid comes between it and the target: it pulls in
// in front of any obstacle and keeps above the ground.
//
// Views are cycled by C (kept in the store under `viewKey` when that is set); B looks back while held.
class VehicleCamera : public Component {
  public:
    struct View {
        float distance;   // m behind the target
        float height;     // m above it
        float lookHeight; // the point looked at, above the target's origin
        bool bonnet;      // on the vehicle, looking ahead
    };
    std::vector<View> views{{7.5f, 3.0f, 1.2f, false}, {11.5f, 4.4f, 1.4f, false}, {0.0f, 1.35f, 1.2f, true}};

    // The current view's; set from `views` when the view changes.
    float distance = 7.5f;
    float height = 3.0f;
    float lookHeight = 1.2f;
    float turnSharpness = 3.5f;   // 1/s: the yaw spring's natural frequency
    float riseSharpness = 6.0f;   // 1/s: how fast it follows the target up and down
    float groundClearance = 0.8f; // m kept between the camera and the ground
    float baseFieldOfView = 60.0f;
    float fieldOfViewPerSpeed = 0.35f; // degrees wider per m/s
    float maxExtraFieldOfView = 12.0f;
    std::uint32_t obstacleLayers = kAllLayers;
    std::string viewKey; // store key of the chosen view; empty: not kept

    void setTarget(SceneObject* target);
    SceneObject* target() const { return target_.get(); }
    // Jumps to the chase position now, without smoothing (after a respawn).
    void snapToTarget();

    int view() const { return view_; }
    void setView(int index);
    void cycleView();

    void onStart() override;
    void onLateFrame() override;

  private:
    void follow(float dt, bool snap);
    glm::vec3 keepClear(glm::vec3 aim, glm::vec3 centre, glm::vec3 pos);
    glm::vec3 pullIn(glm::vec3 from, glm::vec3 pos);
    float groundBelow(glm::vec3 p, float from);

    Ref<SceneObject> target_;
    std::vector<Ref<HeightfieldCollider>> terrain_;
    bool placed_ = false;
    float yaw_ = 0.0f;
    float yawSpeed_ = 0.0f;
    float rise_ = 0.0f; // the followed height of the target
    int view_ = 0;
    bool lookingBack_ = false;
    bool cycleHeld_ = false;
};

} // namespace eng
