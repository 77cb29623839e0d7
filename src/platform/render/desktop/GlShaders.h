#pragma once
#include <epoxy/gl.h>
#include <string>

namespace eng {
class Log;
}

namespace eng::desktop {

// What the surface shader does for a material's shader name.
enum class SurfaceMode : int {
    Lit = 0,
    Terrain = 1,
    Unlit = 2,
    Water = 3,
    Mirror = 4,
    Marker = 5,
    Road = 6,
    Lamp = 7,
    Glass = 8,
    Foliage = 9
};
SurfaceMode surfaceMode(const std::string& shaderName);

// One linked program; 0 when it failed to build (logged).
class GlProgram {
  public:
    GlProgram() = default;
    GlProgram(const char* vertex, const char* fragment, const char* name, Log& log);
    ~GlProgram();
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;
    GlProgram(GlProgram&& o) noexcept : id_(o.id_) { o.id_ = 0; }
    GlProgram& operator=(GlProgram&& o) noexcept;

    GLuint id() const { return id_; }
    GLint uniform(const char* name) const { return glGetUniformLocation(id_, name); }

  private:
    GLuint id_ = 0;
};

// Sources: meshes with materials, their depth seen from the sun, the sky behind everything,
// camera-facing dust.
extern const char* const kSurfaceVertex;
extern const char* const kSurfaceFragment;
extern const char* const kShadowVertex;
extern const char* const kShadowFragment;
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;
extern const char* const kEdgeFragment; // with the sky's vertex shader
extern const char* const kParticleVertex;
extern const char* const kParticleFragment;

} // namespace eng::desktop
