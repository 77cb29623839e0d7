#pragma once
#include "platform/core/Component.h"
#include "platform/render/Material.h"
#include "platform/render/Texture.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <optional>

namespace eng {

enum class Backdrop { Sky, Colour, DepthOnly, Keep };

// A view of the scene. View space looks down -Z: the world-to-camera matrix flips the object's
// forward (+Z) axis.
class Camera : public Component {
  public:
    float fieldOfView = 60.0f; // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    float aspect = 16.0f / 9.0f;
    bool orthographic = false;
    float orthographicSize = 5.0f;
    Backdrop backdrop = Backdrop::Sky;
    glm::vec4 backgroundColor{0.19f, 0.3f, 0.47f, 1.0f};
    std::uint32_t drawnLayers = 0xFFFFFFFFu;
    RenderTexturePtr targetTexture;
    int depth = 0;

    glm::mat4 viewMatrix() const;
    void setViewMatrix(const glm::mat4& m) { view_ = m; }
    glm::mat4 projectionMatrix() const;
    void setProjectionMatrix(const glm::mat4& m) { projection_ = m; }
    // The projection changed so that its near plane is `clipPlane` (in this camera's view space).
    glm::mat4 clippedProjection(const glm::vec4& clipPlane) const;

    // Renders this camera now through the engine's renderer (nothing headless without one).
    void render();

    // The first enabled camera on an active object tagged "ViewCamera".
    static Camera* main(Runtime& runtime);
    static glm::mat4 defaultProjection(float fovDeg, float aspect, float nearClip, float farClip);

  private:
    std::optional<glm::mat4> view_;
    std::optional<glm::mat4> projection_;
};

// A camera's sky: its material draws behind everything when the camera clears with the sky.
class Skybox : public Component {
  public:
    MaterialPtr material;
};

// Draws lens flares for its camera when enabled.
class GlareLayer : public Component {};

} // namespace eng
