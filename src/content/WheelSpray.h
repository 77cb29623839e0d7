#pragma once
#include "content/Track.h"
#include "platform/core/Component.h"
#include "platform/render/ParticleSystem.h"
#include "platform/vehicle/WheelProbe.h"

#include <functional>
#include <glm/glm.hpp>
#include <vector>

// What the wheels throw up, by the ground under them. The dust behind each wheel (played and stopped
// by HitGround) takes the colour and weight of that ground: pale dust off the road and dry earth, a
// thin haze off grass, grey grit off gravel, powder off snow. Wheels turning on mud fling clods, and a
// vehicle in water throws spray. For the eye only: none of it touches the driving.
namespace content {

// How one kind of ground's dust looks and flies.
struct SprayLook {
    glm::vec4 color;
    float size;     // metres across
    float rate;     // particles a second
    float lifetime; // seconds
    float rise;     // times the plain dust's climb
    float gravity;  // metres a second squared
};
SprayLook dustOf(Surface s);

class WheelSpray : public eng::Component {
  public:
    std::vector<eng::Ref<eng::WheelProbe>> wheels;
    std::vector<eng::Ref<eng::ParticleSystem>> dust;  // one behind each of `wheels`
    std::vector<eng::Ref<eng::ParticleSystem>> clods; // one behind each of `wheels`
    eng::Ref<eng::ParticleSystem> spray;              // round the vehicle, low down
    // The ground under a point; unset, it is read from the scene's terrain when the vehicle starts.
    std::function<Surface(glm::vec3)> surfaceAt;

    // The vehicle is in water now (lasts a few frames: call it every frame or physics step it is).
    void wade();
    bool wading() const;

    void onStart() override;
    void onFrame() override;
    void onTriggerEnter(eng::Collider& other) override;
    void onTriggerExit(eng::Collider& other) override;

  private:
    double wadingUntil_ = -1.0;
    int lakes_ = 0; // water volumes the vehicle is in
    glm::vec3 last_{0.0f};
    bool started_ = false;
};

// A vehicle driving through water: its mud washes off and it throws spray. Call it every frame (or
// physics step) the vehicle is in the water, as a ford does; lakes do it themselves.
void wadeThrough(eng::SceneObject& vehicle);

} // namespace content
