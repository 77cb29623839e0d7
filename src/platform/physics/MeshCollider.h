#pragma once
#include "platform/physics/Collider.h"

#include <cstdint>
#include <vector>

namespace eng {

// Static triangle geometry (ramps, bridges, rocks). Indices come three to a triangle.
class MeshCollider : public Collider {
  public:
    std::vector<glm::vec3> vertices;
    std::vector<std::uint32_t> indices;

    bool staticOnly() const override { return true; }
    ShapeBuild makeShape(glm::vec3 scale) const override;
};

} // namespace eng
