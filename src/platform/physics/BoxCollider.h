#pragma once
#include "platform/physics/Collider.h"

namespace eng {

class BoxCollider : public Collider {
  public:
    glm::vec3 size{1.0f}; // full edge lengths

    ShapeBuild makeShape(glm::vec3 scale) const override;
};

} // namespace eng
