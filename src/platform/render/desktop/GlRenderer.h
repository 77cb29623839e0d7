#pragma once
#include "platform/core/Runtime.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"
#include "platform/render/desktop/DustParticles.h"
#include "platform/render/desktop/GlShaders.h"

#include <epoxy/gl.h>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace eng {
class Camera;
class Material;
} // namespace eng

namespace eng::desktop {

// OpenGL 3.3 core renderer. Needs a current context for its whole life. Each frame it renders every
// enabled camera by depth (into its target texture or the screen); the UI goes on top after it.
class GlRenderer : public Renderer, public Presenter {
  public:
    explicit GlRenderer(Log& log);
    ~GlRenderer() override;
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // The drawable size of the window, in pixels.
    void setScreenSize(int width, int height);

    void present(Runtime& runtime) override;
    void renderCamera(Camera& camera) override;

    // RGBA rows, bottom row first; empty when the texture was never rendered.
    std::vector<unsigned char> readTexture(const RenderTexture& texture);

    struct Stats {
        int cameras = 0;
        int draws = 0;
        std::size_t particles = 0;
    };
    const Stats& lastFrame() const { return last_; }
    const DustParticles& dust() const { return dust_; }

  private:
    struct GpuMesh {
        std::weak_ptr<Mesh> owner;
        unsigned version = 0;
        GLuint vao = 0, vbo = 0, ebo = 0;
        GLsizei count = 0;
    };
    struct GpuTarget {
        std::weak_ptr<RenderTexture> owner;
        int width = 0, height = 0;
        GLuint fbo = 0, color = 0, depth = 0;
    };
    struct Target {
        GLuint fbo = 0;
        int width = 0, height = 0;
    };
    struct CameraPass {
        Camera* camera = nullptr;
        glm::mat4 view{1.0f}, proj{1.0f};
        glm::vec3 camPos{0.0f};
        Target target;
        const RenderTexture* into = nullptr;
    };

    GpuMesh* meshFor(const std::shared_ptr<Mesh>& mesh);
    GpuTarget* targetFor(const std::shared_ptr<RenderTexture>& texture);
    GLuint sampledTexture(const Material& m, const char* slot, const RenderTexture* renderingInto);
    void releaseGone();
    void freeTarget(GpuTarget& t);
    void freeMesh(GpuMesh& m);
    void ensureSceneTarget(int width, int height);

    void drawSky(Runtime& runtime, Camera& camera, const glm::mat4& view);
    void applyPass(Runtime& runtime, const CameraPass& pass, bool blended);
    void drawRenderer(Runtime& runtime, MeshRenderer& r, const RenderTexture* renderingInto);
    void drawParticles(Runtime& runtime, Camera& camera, const glm::mat4& view, const glm::mat4& proj);
    void setSkyUniforms(Runtime& runtime, GLuint program, const glm::vec3& zenith);

    struct SurfaceUniforms {
        GLint model, view, proj, normalMat, sunDir, sunColor, ambient, mode, color, camPos, pixelLights, time,
            offset, scale, pattern, heightRange, hasRefl, refl, fog, zenith, horizon, ground;
    };

    Log& log_;
    GlProgram surface_, sky_, particle_;
    SurfaceUniforms su_{};
    GLuint emptyVao_ = 0, particleVao_ = 0, particleVbo_ = 0;
    GLuint black_ = 0; // sampled where a texture is missing or being drawn into
    std::map<const Mesh*, GpuMesh> meshes_;
    std::map<const RenderTexture*, GpuTarget> targets_;
    int screenW_ = 1280, screenH_ = 720;
    Target screen_;   // where screen cameras draw this frame
    GpuTarget scene_; // lower-resolution scene target, when the resolution scale is below 1
    DustParticles dust_;
    Stats stats_, last_;
    float time_ = 0.0f;
};

} // namespace eng::desktop
