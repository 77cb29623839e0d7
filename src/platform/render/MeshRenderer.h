#pragma once
#include "platform/core/Component.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"

#include <vector>

namespace eng {

// Draws a mesh with its materials. `material()` gives this renderer its own copy (first use copies the
// shared one), `commonMaterials()` the ones it shares with other renderers.
class MeshRenderer : public Component {
  public:
    MeshPtr mesh;

    std::vector<MaterialPtr>& commonMaterials() { return materials_; }
    MaterialPtr commonMaterial() const { return materials_.empty() ? nullptr : materials_.front(); }
    void setCommonMaterial(MaterialPtr m) { materials_.assign(1, std::move(m)); }
    MaterialPtr material(); // own copy of the first material

  private:
    std::vector<MaterialPtr> materials_;
    bool ownsFirst_ = false;
};

} // namespace eng
