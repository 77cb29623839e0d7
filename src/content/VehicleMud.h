#pragma once
#include "platform/core/Component.h"
#include "platform/render/Material.h"

#include <functional>
#include <glm/glm.hpp>
#include <vector>

// Mud on a vehicle, for the eye only: it builds up on the body and wheels as the wheels roll over
// soft ground (a lot on mud, a little on grass), falls off slowly on the road and on rock, and washes
// off in water.
namespace content {

class VehicleMud : public eng::Component {
  public:
    std::vector<eng::MaterialPtr> soiled;           // the materials that show it
    std::vector<eng::Ref<eng::SceneObject>> wheels; // where the ground is read
    // At a wheel: the share of full mud one metre adds. Unset, it is read from the scene's terrain
    // (its surface map) when the vehicle starts.
    std::function<float(glm::vec3)> mudPerMetre;
    float cleanPerMetre = 0.0015f; // the share one metre on firm ground takes off
    float washPerMetre = 0.08f;    // the share one metre through water takes off
    float washPerSecond = 0.1f;    // and a second standing in it

    // The vehicle is in water now (lasts a few frames: call it every frame or physics step it is).
    void wade();
    bool wading() const;

    float amount() const { return amount_; }
    void onStart() override;
    void onFrame() override;

  private:
    float amount_ = 0.0f;
    double wadingUntil_ = -1.0;
    glm::vec3 last_{0.0f};
    bool started_ = false;
};

} // namespace content
