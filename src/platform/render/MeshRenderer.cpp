/*
 * Copies the shared first material once, on demand; the copy still points to the same textures.
 */
#include "platform/render/MeshRenderer.h"

namespace eng {

MaterialPtr MeshRenderer::material() {
    if (materials_.empty()) return nullptr;
    if (!ownsFirst_) {
        materials_[0] = std::make_shared<Material>(*materials_[0]);
        materials_[0]->name += " (Instance)";
        ownsFirst_ = true;
    }
    return materials_[0];
}

} // namespace eng
