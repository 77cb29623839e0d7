#pragma once
#include "platform/core/Runtime.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <vector>

namespace eng {

// Renders nothing but walks a frame exactly as the GL backend does (cameras by depth, culling masks,
// onBeforeRender, the current camera) and records what each camera drew, so tests can see it.
class NullRenderer : public Renderer, public Presenter {
  public:
    struct Drawn {
        std::string object;
        int objectId = 0;
        int layer = 0;
        TexturePtr reflection; // what its first material's "_ReflectionTex" slot held as it drew
    };
    // One camera render, recorded when it starts; nested renders appear before their outer one ends.
    struct CameraRender {
        std::string camera; // the camera's object name
        int cameraId = 0;   // the camera component's instance id
        glm::vec3 position{0.0f};
        glm::mat4 worldToCamera{1.0f};
        glm::mat4 projection{1.0f};
        std::uint32_t drawnLayers = 0;
        RenderTexturePtr target;
        bool mirroredWinding = false;
        int perPixelLights = 0;
        std::vector<Drawn> drawn;

        bool drew(const std::string& objectName) const;
    };

    void present(Runtime& runtime) override;
    void renderCamera(Camera& camera) override;

    const std::vector<CameraRender>& renders() const { return renders_; }
    std::vector<const CameraRender*> rendersBy(const std::string& cameraObject) const;
    void clear() { renders_.clear(); }
    int frames() const { return frames_; }

    // Sets itself as the engine's renderer and presenter.
    void attach(Runtime& runtime) {
        runtime.services().provide<Renderer>(this);
        runtime.services().provide<Presenter>(this);
    }

  private:
    std::vector<CameraRender> renders_;
    int frames_ = 0;
};

} // namespace eng
