#pragma once
#include "platform/physics/Collider.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace eng {

// Static terrain: a grid of heights, `columns` samples along X by `rows` along Z, row by row
// (heights[row * columns + column]). Sample (0, 0) sits at the object's position (plus `center`);
// the grid spans `size` metres along X and Z. Heights are in metres above the object.
class HeightfieldCollider : public Collider {
  public:
    int columns = 0;
    int rows = 0;
    glm::vec2 size{0.0f}; // metres along X and Z
    std::vector<float> heights;
    // The ground around each sample, as an index into `materials`, laid out like `heights`. Empty (or
    // an index past the table): the collider's own `ground`.
    std::vector<std::uint8_t> materialIndex;
    std::vector<GroundMaterial> materials;

    // World height of the terrain surface at (x, z), exactly as the physics sees it (the same two
    // triangles per cell); nullopt outside the grid or when the grid is malformed.
    std::optional<float> heightAt(float x, float z) const;
    // Height in the collider's own frame at grid coordinates (fractional columns and rows).
    float heightAtGrid(float column, float row) const;

    GroundMaterial groundAt(glm::vec3 point) const override;

    bool valid() const;
    bool staticOnly() const override { return true; }
    ShapeBuild makeShape(glm::vec3 scale) const override;
};

} // namespace eng
