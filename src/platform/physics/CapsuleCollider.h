#pragma once
#include "platform/physics/Collider.h"

namespace eng {

// Upright (along the object's Y axis); `height` is the whole length, caps included.
class CapsuleCollider : public Collider {
  public:
    float radius = 0.5f;
    float height = 2.0f;

    ShapeBuild makeShape(glm::vec3 scale) const override;
};

} // namespace eng
