/*
 * A ball collider whose radius is scaled only when makeShape runs.
 */
#pragma once
#include "platform/physics/Collider.h"

namespace eng {

class SphereCollider : public Collider {
  public:
    float radius = 0.5f;

    ShapeBuild makeShape(glm::vec3 scale) const override;
};

} // namespace eng
