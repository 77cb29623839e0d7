#pragma once
#include "platform/core/Component.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"

#include <glm/glm.hpp>
#include <vector>

// The suspension you can see: a coil spring round a damper from each wheel's hub up into the body,
// stretching and squeezing as the wheel moves on its spring, so a wheel hanging over a crest or
// tucked up in a landing shows its travel. Drawn only; the suspension itself is the vehicle's.
namespace content {

class SpringStruts : public eng::Component {
  public:
    struct Strut {
        eng::Ref<eng::SceneObject> wheel; // whose hub the strut's foot follows
        eng::Ref<eng::SceneObject> drawn; // the strut, a child of the vehicle
        glm::vec3 top{0.0f};              // where it meets the body, in the vehicle's frame
        float inset = 0.0f;               // from the hub towards the middle, along the axle
    };
    std::vector<Strut> struts;

    // A strut a metre long from y = 0 up, to be scaled to its length; and its paint.
    static eng::MeshPtr strutMesh();
    static eng::MaterialPtr strutMaterial();

    // Length of strut `i` now, in metres.
    float length(std::size_t i) const;

    void onLateFrame() override;
};

} // namespace content
