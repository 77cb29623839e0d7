#pragma once
#include "platform/core/Component.h"
#include "platform/core/Ref.h"

#include <vector>

// Shallow water across the road: a vehicle whose wheels are in it washes its mud off and throws
// spray, every frame they are, but nothing ends. The water's surface is at the object's origin, its
// footprint `halfWidth` across the road (local x) and `halfLength` along it (local z).
namespace content {

class FordWater : public eng::Component {
  public:
    float halfWidth = 5.0f;
    float halfLength = 9.0f;

    void onFrame() override;
    void onTriggerEnter(eng::Collider& other) override;
    void onTriggerExit(eng::Collider& other) override;

  private:
    struct Visitor {
        eng::Ref<eng::SceneObject> vehicle;
        int colliders = 0; // of its body in the volume
    };
    std::vector<Visitor> visitors_;
};

} // namespace content
