#pragma once
#include "platform/core/Runtime.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"
#include "platform/render/desktop/DustParticles.h"
#include "platform/render/desktop/GlShaders.h"

#include <array>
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
// enabled camera by depth (into its target texture or the screen), the UI goes on top after it.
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
        int instances = 0; // surfaces drawn, counting each of an instanced draw
        int shadowCasters = 0;
        long triangles = 0;       // in every camera's draws
        long shadowTriangles = 0; // into the sun's shadow map
        std::size_t particles = 0;
        // By the material's draw group, in every camera's draws and into the shadow map.
        static constexpr int kGroups = int(DrawGroup::Effects) + 1;
        std::array<int, kGroups> groupDraws{}, groupShadowDraws{};
        std::array<long, kGroups> groupTriangles{}, groupShadowTriangles{};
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
        GLuint colorBuffer = 0; // a multisampled target's colour renderbuffer instead of a texture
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
        bool shadows = false;
    };
    struct ShadowMap {
        GLuint fbo = 0, depth = 0;
        int size = 0;
        bool ready = false; // drawn this frame
        glm::mat4 viewProj{1.0f};
    };
    // One draw: a mesh with its material, for one or several objects.
    struct Batch {
        std::vector<MeshRenderer*> members;
        float nearest = 0.0f; // metres from the eye to its nearest member
        int rank = 0;         // its place in the order the solid draws go in
    };

    GpuMesh* meshFor(const std::shared_ptr<Mesh>& mesh);
    GpuTarget* targetFor(const std::shared_ptr<RenderTexture>& texture);
    GLuint sampledTexture(const Material& m, const char* slot, const RenderTexture* renderingInto);
    void releaseGone();
    void freeTarget(GpuTarget& t);
    void freeMesh(GpuMesh& m);
    void ensureSceneTarget(int width, int height);
    bool ensureMsaaTarget(int width, int height, int samples);
    void ensureShadowMap(int size);
    void makeDetailTexture();

    void drawShadowMap(Runtime& runtime);
    std::vector<Batch> batchesFor(Runtime& runtime, Camera& camera,
                                  const std::vector<Ref<MeshRenderer>>& visible, glm::vec3 eye,
                                  std::size_t& firstBlended);
    void uploadInstances(const std::vector<MeshRenderer*>& members);

    void drawSky(Runtime& runtime, Camera& camera, const glm::mat4& view);
    void applyPass(Runtime& runtime, const CameraPass& pass, bool blended);
    void drawBatch(Runtime& runtime, const Batch& batch, const CameraPass& pass);
    void drawParticles(Runtime& runtime, Camera& camera, const glm::mat4& view, const glm::mat4& proj);
    void setSkyUniforms(Runtime& runtime, GLuint program, const glm::vec3& zenith);
    void makeFoliageTexture();

    struct SurfaceUniforms {
        GLint model, normalMat, instanced, viewProj, shadowMat, sunDir, sunColor, ambient, color, camPos,
            time, offset, scale, mud, pattern, hasRefl, lightsOn, targetSize, fog, zenith, horizon, ground;
    };

    // One build of the surface shader, for one mode and setting.
    struct SurfaceProgram {
        GlProgram program;
        SurfaceUniforms u{};
        unsigned passStamp = 0; // the pass whose uniforms it holds
    };
    SurfaceProgram* surfaceProgram(SurfaceMode mode, int detail, bool shadows, bool pixelLights);
    void setPassUniforms(SurfaceProgram& p, const CameraPass& pass);

    Log& log_;
    GlProgram shadow_, sky_, particle_, edge_;
    std::map<int, std::unique_ptr<SurfaceProgram>> surfaces_;
    bool surfacesBuilt_ = false;       // the plain surface shader built; without it nothing is drawn
    const CameraPass* pass_ = nullptr; // the pass applied last
    RenderSettings passSettings_;      // the settings it was applied with
    unsigned passStamp_ = 0;
    SurfaceProgram* bound_ = nullptr;
    GLuint emptyVao_ = 0, particleVao_ = 0, particleVbo_ = 0, instanceVbo_ = 0;
    GLuint detail_ = 0;  // tiling noise layers the ground, water and clouds are detailed with
    GLuint foliage_ = 0; // leaf clusters (left half) and grass blades (right half), cut out by alpha
    ShadowMap shadowMap_;
    GpuTarget msaa_; // multisampled scene target (colour and depth renderbuffers)
    int msaaSamples_ = 0;
    std::vector<glm::mat4> instanceData_;
    std::vector<GLuint> instancePool_; // instance buffers, one per instanced draw of a frame
    std::size_t instanceNext_ = 0;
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
