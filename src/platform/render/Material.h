#pragma once
#include "platform/render/Texture.h"

#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <string>

namespace eng {

// What a "marker" surface shows scrolling over it: chevrons along the way, or the stripes of a gate.
enum class MarkerPattern { Chevrons, Stripes };
// What a surface is part of: the renderer orders, culls, shadows and times its passes by it.
enum class DrawGroup { Other, Terrain, Road, Vegetation, Vehicle, Water, Effects };

// A shader name, a colour and named texture slots. A slot exists once the shader declares it
// (declareSlot), so "has a slot" is a real question a component can ask.
class Material {
  public:
    std::string name;
    std::string shader =
        "lit"; // "lit", "terrain", "road", "unlit", "water", "mirror", "sky", "marker", "lamp", "glass"
    glm::vec4 color{1.0f};
    glm::vec2 baseTextureOffset{0.0f};
    glm::vec2 mainTextureScale{1.0f};
    MarkerPattern markerPattern = MarkerPattern::Chevrons;
    // How muddy a "lit" surface is, 0..1: the mud lies where its vertices take it (uv.y, with uv.x
    // breaking it into splashes).
    float mud = 0.0f;
    DrawGroup group = DrawGroup::Other;
    bool castsShadows = true; // into the sun's shadow map, where the shader casts at all

    void declareSlot(const std::string& slot) { slots_.try_emplace(slot, nullptr); }
    bool hasTexture(const std::string& slot) const { return slots_.count(slot) != 0; }
    TexturePtr texture(const std::string& slot) const {
        auto it = slots_.find(slot);
        return it == slots_.end() ? nullptr : it->second;
    }
    void setTexture(const std::string& slot, TexturePtr t) { slots_[slot] = std::move(t); }

  private:
    std::map<std::string, TexturePtr> slots_;
};

using MaterialPtr = std::shared_ptr<Material>;

} // namespace eng
