#pragma once
#include <glm/glm.hpp>

namespace eng {

class Camera;
class Runtime;

// Global render state that components may read and set.
struct RenderSettings {
    int pixelLightCount = 4;         // per-pixel lights; mirrors drop it to 0 for their render
    bool invertCulling = false;      // set while a mirrored view renders
    Camera* currentCamera = nullptr; // the camera rendering now, if any
    float resolutionScale = 1.0f;
    bool mirrors = true;
    glm::vec3 sunDirection{-0.35f, -0.8f, -0.45f}; // the way the sunlight travels
    glm::vec3 sunColor{1.0f, 0.96f, 0.88f};
    glm::vec3 ambientColor{0.38f, 0.42f, 0.5f};
};

// Draws one camera's view now (into its target texture, or the screen).
class Renderer {
  public:
    virtual ~Renderer() = default;
    virtual void renderCamera(Camera& camera) = 0;
};

// What draws a frame on the screen: every camera (calling onBeforeRender); headless there is none.
class Presenter {
  public:
    virtual ~Presenter() = default;
    virtual void present(Runtime& runtime) = 0;
};

} // namespace eng
