#include "platform/render/desktop/GlRenderer.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/RenderWalk.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <set>

namespace eng::desktop {

namespace {

// The projection without any oblique near plane, from the camera's own settings: the sky only
// needs the direction through each pixel, which the oblique plane does not change.
glm::mat4 plainProjection(const Camera& c) {
    // orthographicSize is half the height: size 5 with aspect 1.6 gives a box from -8 to 8 across
    // and from -5 to 5 upwards.
    if (c.orthographic) {
        float h = c.orthographicSize, w = h * c.aspect;
        return glm::ortho(-w, w, -h, h, c.nearClip, c.farClip);
    }
    return Camera::defaultProjection(c.fieldOfView, c.aspect, c.nearClip, c.farClip);
}

unsigned passOf(DrawGroup g) {
    switch (g) {
    case DrawGroup::Terrain:
        return PassTerrain;
    case DrawGroup::Road:
        return PassRoad;
    case DrawGroup::Vegetation:
        return PassVegetation;
    case DrawGroup::Vehicle:
        return PassVehicles;
    case DrawGroup::Water:
        return PassWater;
    case DrawGroup::Effects:
        return PassEffects;
    default:
        return PassOther;
    }
}

} // namespace

GlRenderer::GlRenderer(Log& log)
    : log_(log), shadow_(kShadowVertex, kShadowFragment, "shadow", log),
      sky_(kSkyVertex, kSkyFragment, "sky", log),
      particle_(kParticleVertex, kParticleFragment, "particle", log),
      edge_(kSkyVertex, kEdgeFragment, "edges", log) {
    surfacesBuilt_ = surfaceProgram(SurfaceMode::Lit, 0, false, true) != nullptr;
    if (sky_.id()) {
        glUseProgram(sky_.id());
        glUniform1i(sky_.uniform("uDetail"), 2);
        glUseProgram(0);
    }

    glGenVertexArrays(1, &emptyVao_);
    glGenVertexArrays(1, &particleVao_);
    glGenBuffers(1, &particleVbo_);
    glBindVertexArray(particleVao_);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
    const GLsizei stride = 9 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(5 * sizeof(float)));
    glBindVertexArray(0);

    // Instance transforms; never empty, so a plain draw reading instance 0 stays in bounds.
    glGenBuffers(1, &instanceVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    glm::mat4 identity(1.0f);
    glBufferData(GL_ARRAY_BUFFER, sizeof(glm::mat4), &identity, GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    const unsigned char pixel[4] = {0, 0, 0, 255};
    glGenTextures(1, &black_);
    glBindTexture(GL_TEXTURE_2D, black_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    makeDetailTexture();
    makeFoliageTexture();
}

GlRenderer::SurfaceProgram* GlRenderer::surfaceProgram(SurfaceMode mode, int detail, bool shadows,
                                                       bool pixelLights) {
    int key = int(mode) * 100 + detail * 10 + (shadows ? 2 : 0) + (pixelLights ? 1 : 0);
    auto it = surfaces_.find(key);
    if (it != surfaces_.end()) return it->second->program.id() ? it->second.get() : nullptr;
    std::string defines = "#version 330 core\n#define MODE " + std::to_string(int(mode)) +
                          "\n#define DETAIL " + std::to_string(detail) + "\n#define SHADOWS " +
                          (shadows ? "1" : "0") + "\n#define PIXEL_LIGHTS " + (pixelLights ? "1" : "0") +
                          "\n";
    auto sp = std::make_unique<SurfaceProgram>();
    std::string vs = defines + kSurfaceVertex, fs = defines + kSurfaceFragment;
    sp->program = GlProgram(vs.c_str(), fs.c_str(), "surface", log_);
    GLuint p = sp->program.id();
    SurfaceProgram* out = p ? sp.get() : nullptr;
    if (p) {
        auto u = [p](const char* name) { return glGetUniformLocation(p, name); };
        sp->u = {u("uModel"),   u("uNormalMat"), u("uInstanced"),  u("uViewProj"), u("uShadowMat"),
                 u("uSunDir"),  u("uSunColor"),  u("uAmbient"),    u("uColor"),    u("uCamPos"),
                 u("uTime"),    u("uOffset"),    u("uScale"),      u("uMud"),      u("uPattern"),
                 u("uHasRefl"), u("uLightsOn"),  u("uTargetSize"), u("uFog"),      u("uZenith"),
                 u("uHorizon"), u("uGround")};
        glUseProgram(p);
        glUniform1i(u("uRefl"), 0);
        glUniform1i(u("uShadow"), 1);
        glUniform1i(u("uDetail"), 2);
        glUniform1i(u("uFoliage"), 3);
        glUseProgram(0);
    }
    surfaces_[key] = std::move(sp);
    return out;
}

// Four tiling noise layers of 256x256: r fine streaks (grass), g soft blotches (clouds, colour
// variation), b ridges (rock cracks), a speckle (dirt, gravel).
void GlRenderer::makeDetailTexture() {
    const int n = 256;
    // Unsigned products wrap by definition, so a texel gets the same value on any run. The low 16
    // bits become a number from 0 to 1, both included.
    auto hash = [](int x, int y, int seed) {
        unsigned h = unsigned(x) * 374761393u + unsigned(y) * 668265263u + unsigned(seed) * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return float((h ^ (h >> 16)) & 0xFFFFu) / 65535.0f;
    };
    // Value noise with `cells` cells across the tile, wrapping at its edges.
    auto noise = [&](float x, float y, int cells, int seed) {
        // For x = 80 and 4 cells, fx is 1.25: cell 1, a quarter of the way in. The easing turns
        // 0.25 into 0.15625, which flattens the slope at the cell borders so the grid does not
        // show.
        float fx = x * cells / n, fy = y * cells / n;
        int ix = int(std::floor(fx)), iy = int(std::floor(fy));
        float tx = fx - ix, ty = fy - iy;
        tx = tx * tx * (3 - 2 * tx);
        ty = ty * ty * (3 - 2 * ty);
        auto at = [&](int i, int j) {
            // The second remainder brings a negative index into range. With 4 cells, index 4 reads
            // corner 0 and index -1 reads corner 3.
            return hash(((i % cells) + cells) % cells, ((j % cells) + cells) % cells, seed);
        };
        float a = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * tx;
        float b = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * tx;
        return a + (b - a) * ty;
    };
    std::vector<unsigned char> px(std::size_t(n) * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float fx = float(x), fy = float(y);
            float streak = 0.55f * noise(fx, fy * 0.25f, 64, 1) + 0.45f * noise(fx, fy, 128, 2);
            float blot =
                0.5f * noise(fx, fy, 4, 3) + 0.3f * noise(fx, fy, 8, 4) + 0.2f * noise(fx, fy, 16, 5);
            // Folds the noise around its middle: 0.5 becomes 1, while 0 and 1 become 0, so crests
            // run where the noise crosses one half. Squaring then narrows them: noise 0.75 gives
            // 0.5, then 0.25.
            float ridge = 1.0f - std::abs(noise(fx, fy, 16, 6) * 2 - 1);
            ridge = 0.6f * ridge * ridge + 0.4f * noise(fx, fy, 64, 7);
            float speck = 0.5f * noise(fx, fy, 128, 8) + 0.3f * noise(fx, fy, 32, 9) + 0.2f * hash(x, y, 10);
            const float v[4] = {streak, blot, ridge, speck};
            for (int c = 0; c < 4; ++c)
                px[(std::size_t(y) * n + x) * 4 + c] = (unsigned char)(std::clamp(v[c], 0.0f, 1.0f) * 255.0f);
        }
    glGenTextures(1, &detail_);
    glBindTexture(GL_TEXTURE_2D, detail_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, n, n, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // The minifying filter set below reads the smaller levels, so they have to be made from the
    // uploaded image first.
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Leaves and grass of our own, white to grey so the material tints them by species and season: the
// left half a cluster of pointed leaves, the right half a clump of blades rising from its foot. Alpha
// cuts them out; the leaves are packed densely enough that the smaller mip levels keep the canopy.
void GlRenderer::makeFoliageTexture() {
    const int w = 256, h = 256, half = w / 2;
    std::vector<unsigned char> px(std::size_t(w) * h * 4, 0);
    std::uint32_t seed = 20261u;
    auto random = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    auto put = [&](int x, int y, float shade) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        unsigned char* p = &px[(std::size_t(y) * w + x) * 4];
        const auto v = (unsigned char)(std::clamp(shade, 0.0f, 1.0f) * 255.0f);
        p[0] = v;
        p[1] = v;
        p[2] = (unsigned char)(v * 0.92f);
        p[3] = 255;
    };
    for (int i = 0; i < 230; ++i) {
        // Leaves over a round cluster, thinning towards its rim.
        float a = random() * 6.2831853f, r = std::sqrt(random()) * 0.44f;
        float cx = (0.5f + std::cos(a) * r) * half, cy = (0.5f + std::sin(a) * r) * h;
        float along = random() * 6.2831853f, len = 7.0f + random() * 6.0f, wid = 2.5f + random() * 2.0f;
        float shade = 0.62f + 0.38f * random();
        float ca = std::cos(along), sa = std::sin(along);
        for (int y = int(cy - len); y <= int(cy + len); ++y)
            for (int x = int(cx - len); x <= int(cx + len); ++x) {
                float dx = float(x) - cx, dy = float(y) - cy;
                float u = (dx * ca + dy * sa) / len, v = (-dx * sa + dy * ca) / wid;
                // Pointed at both ends, a darker vein down the middle.
                float edge = 1.0f - u * u;
                if (std::abs(u) > 1.0f || std::abs(v) > edge) continue;
                if (x >= half - 2) continue;
                put(x, y, shade * (std::abs(v) < 0.18f ? 0.8f : 1.0f) * (0.85f + 0.15f * (1.0f - u)));
            }
    }
    for (int i = 0; i < 44; ++i) {
        float x0 = half + 14.0f + random() * (half - 28.0f), lean = (random() - 0.5f) * 60.0f;
        float tall = h * (0.45f + 0.53f * random()), width = 5.0f + random() * 5.0f;
        for (int y = 0; y < int(tall); ++y) {
            float t = float(y) / tall;
            float cx = x0 + lean * t * t, halfWidth = width * (1.0f - t) * 0.5f + 0.35f;
            for (int x = int(cx - halfWidth); x <= int(cx + halfWidth); ++x)
                if (x >= half + 2) put(x, h - 1 - y, 0.55f + 0.45f * t);
        }
    }
    glGenTextures(1, &foliage_);
    glBindTexture(GL_TEXTURE_2D, foliage_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // Smaller levels of our own: averaged alpha would fall under the cut-out's half and thin blades
    // and leaves away with distance, so each level keeps its coverage, and its colour comes from
    // the opaque texels alone (no dark fringe from the clear ones).
    int lw = w, lh = h;
    for (int level = 1; lw > 1 || lh > 1; ++level) {
        const int nw = std::max(1, lw / 2), nh = std::max(1, lh / 2);
        std::vector<unsigned char> next(std::size_t(nw) * nh * 4);
        for (int y = 0; y < nh; ++y)
            for (int x = 0; x < nw; ++x) {
                float rgb[3] = {0, 0, 0}, alpha = 0;
                for (int j = 0; j < 2; ++j)
                    for (int i = 0; i < 2; ++i) {
                        const unsigned char* p = &px[(std::size_t(std::min(2 * y + j, lh - 1)) * lw +
                                                      std::min(2 * x + i, lw - 1)) *
                                                     4];
                        const float a = p[3] / 255.0f;
                        for (int c = 0; c < 3; ++c)
                            rgb[c] += p[c] * a;
                        alpha += a;
                    }
                unsigned char* q = &next[(std::size_t(y) * nw + x) * 4];
                for (int c = 0; c < 3; ++c)
                    q[c] = (unsigned char)(alpha > 0 ? rgb[c] / alpha : 0);
                q[3] = (unsigned char)(std::min(1.0f, alpha / 4.0f * 1.7f) * 255.0f);
            }
        px.swap(next);
        lw = nw;
        lh = nh;
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, lw, lh, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
}

GlRenderer::~GlRenderer() {
    for (auto& [k, m] : meshes_)
        freeMesh(m);
    for (auto& [k, t] : targets_)
        freeTarget(t);
    freeTarget(scene_);
    freeTarget(msaa_);
    if (shadowMap_.fbo) glDeleteFramebuffers(1, &shadowMap_.fbo);
    if (shadowMap_.depth) glDeleteTextures(1, &shadowMap_.depth);
    glDeleteVertexArrays(1, &emptyVao_);
    glDeleteVertexArrays(1, &particleVao_);
    glDeleteBuffers(1, &particleVbo_);
    glDeleteBuffers(1, &instanceVbo_);
    if (!instancePool_.empty()) glDeleteBuffers(GLsizei(instancePool_.size()), instancePool_.data());
    glDeleteTextures(1, &black_);
    glDeleteTextures(1, &detail_);
    glDeleteTextures(1, &foliage_);
}

// A minimised window can report a size of 0. Keeping at least 1 avoids a division by zero in the
// aspect ratio and render targets without pixels.
void GlRenderer::setScreenSize(int w, int h) {
    screenW_ = std::max(1, w);
    screenH_ = std::max(1, h);
}

// ---- resources ----------------------------------------------------------------------------------

void GlRenderer::freeMesh(GpuMesh& m) {
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    if (m.vbo) glDeleteBuffers(1, &m.vbo);
    if (m.ebo) glDeleteBuffers(1, &m.ebo);
    // Zeroed names let meshFor see the entry as not built, and make a second call do nothing.
    m.vao = m.vbo = m.ebo = 0;
}

// Serves both kinds of target: those with a colour texture and the multisampled one with a colour
// renderbuffer. Clearing the size as well makes the next size check fail, so the target is
// rebuilt.
void GlRenderer::freeTarget(GpuTarget& t) {
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.color) glDeleteTextures(1, &t.color);
    if (t.depth) glDeleteRenderbuffers(1, &t.depth);
    if (t.colorBuffer) glDeleteRenderbuffers(1, &t.colorBuffer);
    t.fbo = t.color = t.depth = 0;
    t.colorBuffer = 0;
    t.width = t.height = 0;
}

// Frees GPU copies whose object is gone, and those of render textures that were released. present
// calls it before anything is drawn, so pointers handed out by meshFor and targetFor are not
// pulled away by it during the frame.
void GlRenderer::releaseGone() {
    for (auto it = targets_.begin(); it != targets_.end();) {
        // The key alone proves nothing, as a new object may be given the address of a dead one.
        // The weak owner tells them apart.
        auto owner = it->second.owner.lock();
        if (!owner || owner.get() != it->first || owner->released) {
            // The handle names the colour texture about to be deleted, so a living owner must not
            // keep it.
            if (owner && owner.get() == it->first) owner->backendHandle = 0;
            freeTarget(it->second);
            it = targets_.erase(it);
        } else {
            ++it;
        }
    }
    // Meshes have no released flag here. Their copies go when the owner dies.
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        auto owner = it->second.owner.lock();
        if (!owner || owner.get() != it->first) {
            freeMesh(it->second);
            it = meshes_.erase(it);
        } else {
            ++it;
        }
    }
}

// Returns the mesh's vertex array, uploading when the mesh is new, its version changed or its
// address now belongs to another mesh. A change to vertices or indices shows up only once the
// version differs. Null or empty meshes give null, which callers take as nothing to draw. On a
// rebuild no vertex array is left bound, so callers bind afterwards.
GlRenderer::GpuMesh* GlRenderer::meshFor(const std::shared_ptr<Mesh>& mesh) {
    if (!mesh || mesh->vertices.empty() || mesh->indices.empty()) return nullptr;
    // For a new mesh this inserts an empty entry. It fails the check below and is then filled in
    // place.
    GpuMesh& g = meshes_[mesh.get()];
    if (g.owner.lock() == mesh && g.version == mesh->version && g.vao) return &g;
    freeMesh(g);
    g.owner = mesh;
    g.version = mesh->version;
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ebo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh->vertices.size() * sizeof(Vertex)), mesh->vertices.data(),
                 GL_STATIC_DRAW);
    // The index buffer binding is recorded in the vertex array, so it has to be made while that
    // array is bound and left in place until it is unbound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh->indices.size() * sizeof(unsigned)),
                 mesh->indices.data(), GL_STATIC_DRAW);
    const GLsizei stride = sizeof(Vertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, uv)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, color)));
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    // A matrix attribute takes four locations, 4 to 7, one column each at byte offsets 0, 16, 32
    // and 48. Divisor 1 moves on by one matrix per instance instead of per vertex. uploadInstances
    // later points these locations at another buffer.
    for (int c = 0; c < 4; ++c) {
        glEnableVertexAttribArray(GLuint(4 + c));
        glVertexAttribPointer(GLuint(4 + c), 4, GL_FLOAT, GL_FALSE, sizeof(glm::mat4),
                              reinterpret_cast<void*>(c * sizeof(glm::vec4)));
        glVertexAttribDivisor(GLuint(4 + c), 1);
    }
    glBindVertexArray(0);
    g.count = GLsizei(mesh->indices.size());
    mesh->backendHandle = g.vao;
    return &g;
}

namespace {

// Makes a colour texture and a depth renderbuffer joined in a framebuffer. The names are written
// out even when the result is false, so the caller has to free them in that case.
bool buildTarget(int w, int h, int depthBits, GLuint& fbo, GLuint& color, GLuint& depth) {
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // With linear filtering, repeating would blend the opposite border into the pixels along an
    // edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    // Anything up to 16, including 0, gets a 16-bit depth buffer, so a target has depth in either
    // case.
    glRenderbufferStorage(GL_RENDERBUFFER, depthBits > 16 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16, w,
                          h);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // This can run in the middle of a frame, when a camera first uses its texture, so the
    // framebuffer bound before is put back.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    return ok;
}

} // namespace

// Finds or builds the framebuffer for a render texture, and builds it anew when the size changed
// or the address belongs to another texture. Null means the texture is released, has no area or
// could not be made; renderCamera then skips the camera.
GlRenderer::GpuTarget* GlRenderer::targetFor(const std::shared_ptr<RenderTexture>& tex) {
    if (!tex || tex->released || tex->width <= 0 || tex->height <= 0) return nullptr;
    GpuTarget& g = targets_[tex.get()];
    if (g.owner.lock() == tex && g.width == tex->width && g.height == tex->height && g.fbo) return &g;
    freeTarget(g);
    g.owner = tex;
    if (!buildTarget(tex->width, tex->height, tex->depthBits, g.fbo, g.color, g.depth)) {
        log_.warn("Render texture '" + tex->name + "' could not be made (" + std::to_string(tex->width) +
                  "x" + std::to_string(tex->height) + ")");
        // The half-built entry is removed, so sampledTexture and readTexture cannot find it and
        // the next request tries again.
        freeTarget(g);
        targets_.erase(tex.get());
        return nullptr;
    }
    g.width = tex->width;
    g.height = tex->height;
    tex->backendHandle = g.color;
    return &g;
}

// On failure scene_.fbo stays 0. present checks that and draws straight to the window.
void GlRenderer::ensureSceneTarget(int w, int h) {
    if (scene_.fbo && scene_.width == w && scene_.height == h) return;
    freeTarget(scene_);
    if (buildTarget(w, h, 24, scene_.fbo, scene_.color, scene_.depth)) {
        scene_.width = w;
        scene_.height = h;
    } else {
        log_.warn("Scaled scene target could not be made; drawing at full resolution");
        freeTarget(scene_);
    }
}

// Returns whether a multisampled target of this size is ready. On false msaa_ is left empty and
// present goes on without anti-aliasing.
bool GlRenderer::ensureMsaaTarget(int w, int h, int samples) {
    if (msaa_.fbo && msaa_.width == w && msaa_.height == h && msaaSamples_ == samples) return true;
    freeTarget(msaa_);
    // Remembers the count asked for, not the one the GPU allows. If 8 are asked for and 4 are
    // possible, the next frame's request for 8 still matches; storing 4 would rebuild the target
    // each frame.
    msaaSamples_ = samples;
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    samples = std::min(samples, int(most));
    if (samples < 2) return false;
    // Renderbuffers are enough, since this picture is resolved by a blit and not read by a shader.
    glGenRenderbuffers(1, &msaa_.colorBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, msaa_.colorBuffer);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
    glGenRenderbuffers(1, &msaa_.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, msaa_.depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &msaa_.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, msaa_.fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaa_.colorBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaa_.depth);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!ok) {
        log_.write("Anti-aliased scene target could not be made; drawing without it");
        freeTarget(msaa_);
        return false;
    }
    msaa_.width = w;
    msaa_.height = h;
    return true;
}

// Makes a square depth texture with a framebuffer around it, and rebuilds it only when the size
// changes. On failure shadowMap_ is emptied, and drawShadowMap stops at its fbo check.
void GlRenderer::ensureShadowMap(int size) {
    if (shadowMap_.fbo && shadowMap_.size == size) return;
    if (shadowMap_.fbo) glDeleteFramebuffers(1, &shadowMap_.fbo);
    if (shadowMap_.depth) glDeleteTextures(1, &shadowMap_.depth);
    shadowMap_ = {};
    glGenTextures(1, &shadowMap_.depth);
    glBindTexture(GL_TEXTURE_2D, shadowMap_.depth);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Turns a lookup into a depth comparison that returns how much passes, from 0 to 1. Together
    // with linear filtering this usually blends neighbouring results and softens the shadow's
    // edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindTexture(GL_TEXTURE_2D, 0);
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glGenFramebuffers(1, &shadowMap_.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowMap_.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowMap_.depth, 0);
    // There is no colour attachment, so drawing to and reading from colour are turned off;
    // otherwise the framebuffer may count as incomplete. The setting belongs to this framebuffer
    // and need not be repeated.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    if (!ok) {
        log_.write("Shadow map of " + std::to_string(size) + " could not be made; no shadows");
        glDeleteFramebuffers(1, &shadowMap_.fbo);
        glDeleteTextures(1, &shadowMap_.depth);
        shadowMap_ = {};
        return;
    }
    shadowMap_.size = size;
}

// Gives the GL name of a render texture in a material slot, or 0 if the slot holds something else
// or nothing has been rendered for it yet. For 0, drawBatch binds the black texture and tells the
// shader there is no reflection.
GLuint GlRenderer::sampledTexture(const Material& m, const char* slot, const RenderTexture* into) {
    TexturePtr t = m.texture(slot);
    auto* rt = dynamic_cast<RenderTexture*>(t.get());
    // Never sample the texture being drawn into: a mirror seen in its own reflection keeps its old look.
    if (!rt || rt->released || rt == into) return 0;
    auto it = targets_.find(rt);
    // Guards against an entry left by a dead texture whose address was used again.
    if (it == targets_.end() || it->second.owner.lock().get() != rt) return 0;
    return it->second.color;
}

// Copies a render texture back as four bytes a pixel, with the bottom row first as GL stores it.
// The result is empty if no target exists for the texture. The read waits for queued drawing to
// finish, so it is costly during play.
std::vector<unsigned char> GlRenderer::readTexture(const RenderTexture& tex) {
    auto it = targets_.find(&tex);
    if (it == targets_.end() || !it->second.fbo) return {};
    std::vector<unsigned char> pixels(std::size_t(it->second.width) * it->second.height * 4);
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, it->second.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, it->second.width, it->second.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
    return pixels;
}

// ---- the frame ----------------------------------------------------------------------------------

void GlRenderer::present(Runtime& runtime) {
    stats_ = {};
    instanceNext_ = 0;
    releaseGone();
    time_ = float(runtime.time().time);
    dust_.update(runtime, runtime.time().deltaTime);
    const RenderSettings& rs = runtime.services().get<RenderSettings>();

    float scale = std::clamp(rs.resolutionScale * rs.playerScale, 0.25f, 1.0f);
    screen_ = {0, screenW_, screenH_};
    GLuint resolveFrom = 0;
    bool msaa = scale >= 0.999f && rs.msaaSamples > 1;
    bool smooth = !msaa && rs.smoothEdges && edge_.id();
    if (scale < 0.999f || smooth) {
        ensureSceneTarget(std::max(1, int(screenW_ * scale)), std::max(1, int(screenH_ * scale)));
        if (scene_.fbo) screen_ = {scene_.fbo, scene_.width, scene_.height};
    } else if (msaa && ensureMsaaTarget(screenW_, screenH_, rs.msaaSamples)) {
        // Anti-aliased: draw into the multisampled target, resolve into a plain one of the same
        // format (a resolve may not convert), then copy that to the window.
        ensureSceneTarget(screenW_, screenH_);
        if (scene_.fbo) {
            screen_ = {msaa_.fbo, msaa_.width, msaa_.height};
            resolveFrom = msaa_.fbo;
        }
    }

    glBindFramebuffer(GL_FRAMEBUFFER, screen_.fbo);
    glViewport(0, 0, screen_.width, screen_.height);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    drawShadowMap(runtime);

    for (Camera* c : renderwalk::camerasByDepth(runtime)) {
        Ref<Camera> cam(c);
        if (!cam) continue; // an earlier camera's hooks destroyed it
        if (!cam->targetTexture) cam->aspect = float(screenW_) / float(screenH_);
        renderCamera(*cam);
    }

    if (resolveFrom) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFrom);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scene_.fbo);
        glBlitFramebuffer(0, 0, screenW_, screenH_, 0, 0, screenW_, screenH_, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        screen_ = {scene_.fbo, scene_.width, scene_.height};
    }
    if (screen_.fbo && smooth && screen_.fbo == scene_.fbo) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, screenW_, screenH_);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glDepthMask(GL_FALSE);
        glUseProgram(edge_.id());
        glUniform1i(edge_.uniform("uScene"), 0);
        glUniform2f(edge_.uniform("uFromScreen"), float(scene_.width) / float(screenW_),
                    float(scene_.height) / float(screenH_));
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, scene_.color);
        glBindVertexArray(emptyVao_);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glUseProgram(0);
        glDepthMask(GL_TRUE);
        glEnable(GL_DEPTH_TEST);
    } else if (screen_.fbo) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, screen_.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, screen_.width, screen_.height, 0, 0, screenW_, screenH_, GL_COLOR_BUFFER_BIT,
                          GL_LINEAR);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, screenW_, screenH_);
    stats_.particles = dust_.particleCount();
    last_ = stats_;
}

namespace {

bool castsShadow(const Material& m) {
    if (!m.castsShadows || m.group == DrawGroup::Terrain || m.group == DrawGroup::Road ||
        m.group == DrawGroup::Water)
        return false;
    SurfaceMode mode = surfaceMode(m.shader);
    // Leaf cards cast their card's shape: from a crown of them that reads as the crown's shadow.
    return (mode == SurfaceMode::Lit || mode == SurfaceMode::Glass || mode == SurfaceMode::Lamp ||
            mode == SurfaceMode::Foliage) &&
           !renderwalk::seeThrough(m);
}

// Small plants are thinned out by the vegetation density: the same ones always, by their id.
bool thinnedOut(const MeshRenderer& r, float density) {
    if (density >= 0.999f) return false;
    // Scatters the ids over 0 to 1 and drops a plant whose fraction is above the density. Id 1
    // gives 14201 / 65535, about 0.217, so it goes at density 0.2 and stays at 0.3. Raising the
    // density only brings plants back; it does not swap one for another.
    unsigned h = unsigned(r.object().instanceId()) * 2654435761u;
    return float((h >> 8) & 0xFFFFu) / 65535.0f > density;
}

} // namespace

// The sun's depth map over the ground around the main camera: vehicles, plants and props cast into
// it. The box is snapped to whole texels so shadow edges do not crawl as the camera moves.
void GlRenderer::drawShadowMap(Runtime& runtime) {
    const RenderSettings& rs = runtime.services().get<RenderSettings>();
    shadowMap_.ready = false;
    Camera* main = Camera::main(runtime);
    if (!main || !shadow_.id() || rs.shadowMapSize <= 0 || !(rs.passes & PassShadow)) return;
    ensureShadowMap(rs.shadowMapSize);
    if (!shadowMap_.fbo) return;

    const float radius = 45.0f;
    glm::mat4 camToWorld = glm::inverse(main->viewMatrix());
    glm::vec3 eye(camToWorld[3]);
    glm::vec3 forward = -glm::vec3(camToWorld[2]);
    forward.y = 0;
    forward = glm::length(forward) > 1e-3f ? glm::normalize(forward) : glm::vec3(0, 0, 1);
    glm::vec3 centre = eye + forward * (radius * 0.6f);
    glm::vec3 sun = glm::normalize(rs.sunDirection);
    glm::vec3 up = std::abs(sun.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    glm::mat4 view = glm::lookAt(-sun * 150.0f, glm::vec3(0.0f), up);
    glm::vec4 c = view * glm::vec4(centre, 1.0f);
    float texel = 2.0f * radius / float(shadowMap_.size);
    c.x = std::floor(c.x / texel) * texel;
    c.y = std::floor(c.y / texel) * texel;
    glm::mat4 proj =
        glm::ortho(c.x - radius, c.x + radius, c.y - radius, c.y + radius, -c.z - 250.0f, -c.z + 250.0f);
    glm::mat4 vp = proj * view;

    // Casters in the box, on a layer the main camera sees, grouped by mesh for instancing.
    std::map<std::pair<const Mesh*, bool>, std::vector<MeshRenderer*>> groups;
    for (MeshRenderer* r : runtime.all<MeshRenderer>()) {
        if (!r->liveAndEnabled() || !r->mesh || !r->commonMaterial()) continue;
        const Material& m = *r->commonMaterial();
        if (!castsShadow(m) || !(rs.passes & passOf(m.group))) continue;
        if (!renderwalk::layerVisible(*main, r->object().layer)) continue;
        auto sphere = renderwalk::worldBounds(*r);
        if (!renderwalk::inFrustum(vp, sphere)) continue;
        if (m.group == DrawGroup::Vegetation) {
            // Only the plants near the eye cast: farther off their shadows are a few texels of blur.
            if (glm::length(sphere.centre - eye) - sphere.radius > rs.plantShadowDistance) continue;
            if (sphere.radius < 1.5f && thinnedOut(*r, rs.vegetationDensity * rs.vegetationScale)) continue;
        }
        bool flipped = glm::determinant(glm::mat3(r->transform().localToWorld())) < 0.0f;
        groups[{r->mesh.get(), flipped}].push_back(r);
    }

    GLint previousFbo = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowMap_.fbo);
    glViewport(0, 0, shadowMap_.size, shadowMap_.size);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    // Both faces, pushed back a little: thin parts (leaves, panels) still cast, no acne on the lit side.
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    glUseProgram(shadow_.id());
    glUniformMatrix4fv(shadow_.uniform("uViewProj"), 1, GL_FALSE, glm::value_ptr(vp));
    GLint model = shadow_.uniform("uModel"), instanced = shadow_.uniform("uInstanced");
    for (auto& [key, members] : groups) {
        GpuMesh* gm = meshFor(members.front()->mesh);
        if (!gm) continue;
        glBindVertexArray(gm->vao);
        if (members.size() == 1) {
            glm::mat4 m = members.front()->transform().localToWorld();
            glUniformMatrix4fv(model, 1, GL_FALSE, glm::value_ptr(m));
            glUniform1i(instanced, 0);
            glDrawElements(GL_TRIANGLES, gm->count, GL_UNSIGNED_INT, nullptr);
        } else {
            uploadInstances(members);
            glUniform1i(instanced, 1);
            glDrawElementsInstanced(GL_TRIANGLES, gm->count, GL_UNSIGNED_INT, nullptr,
                                    GLsizei(members.size()));
        }
        stats_.shadowCasters += int(members.size());
        stats_.shadowTriangles += long(gm->count / 3) * long(members.size());
        const auto g = std::size_t(members.front()->commonMaterial()->group);
        ++stats_.groupShadowDraws[g];
        stats_.groupShadowTriangles[g] += long(gm->count / 3) * long(members.size());
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFbo));
    // From world to the map's texture space and depth.
    const glm::mat4 bias(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1);
    shadowMap_.viewProj = bias * vp;
    shadowMap_.ready = true;
}

// Into a buffer of its own for this frame, bound to the mesh's instance attributes: filling one
// buffer again while the draws queued before still read it would make the rasteriser finish
// them first.
void GlRenderer::uploadInstances(const std::vector<MeshRenderer*>& members) {
    // The mesh's vertex array must be bound by the caller, because the attribute pointers set
    // below are recorded in it. The matrices follow the order of members.
    instanceData_.clear();
    for (MeshRenderer* r : members)
        instanceData_.push_back(r->transform().localToWorld());
    // The pool grows by one when a frame needs more instanced draws than any before it, and does
    // not shrink.
    if (instanceNext_ == instancePool_.size()) {
        GLuint b = 0;
        glGenBuffers(1, &b);
        instancePool_.push_back(b);
    }
    glBindBuffer(GL_ARRAY_BUFFER, instancePool_[instanceNext_++]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceData_.size() * sizeof(glm::mat4)), instanceData_.data(),
                 GL_STREAM_DRAW);
    // Each pointer call captures the buffer bound at that moment, so the buffer can be unbound
    // afterwards.
    for (int c = 0; c < 4; ++c)
        glVertexAttribPointer(GLuint(4 + c), 4, GL_FLOAT, GL_FALSE, sizeof(glm::mat4),
                              reinterpret_cast<void*>(c * sizeof(glm::vec4)));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// The program must already be in use, since glUniform acts on the current one. The zenith is
// passed in because a camera's own sky may replace the scene's.
void GlRenderer::setSkyUniforms(Runtime& runtime, GLuint program, const glm::vec3& zenith) {
    const RenderSettings& rs = runtime.services().get<RenderSettings>();
    glm::vec3 sun = glm::normalize(rs.sunDirection);
    glUniform3fv(glGetUniformLocation(program, "uZenith"), 1, glm::value_ptr(zenith));
    glm::vec3 horizon = rs.sky.horizon;
    glUniform3fv(glGetUniformLocation(program, "uHorizon"), 1, glm::value_ptr(horizon));
    glUniform3fv(glGetUniformLocation(program, "uGround"), 1, glm::value_ptr(rs.sky.ground));
    glUniform3fv(glGetUniformLocation(program, "uSunDir"), 1, glm::value_ptr(sun));
    glUniform3fv(glGetUniformLocation(program, "uSunColor"), 1, glm::value_ptr(rs.sunColor));
}

namespace {
// A camera's own sky material tints the zenith; otherwise the scene's sky.
glm::vec3 skyZenith(Camera& camera, const RenderSettings& rs) {
    if (auto* sky = camera.object().getComponent<Skybox>(); sky && sky->enabled() && sky->material)
        return glm::vec3(sky->material->color);
    return rs.sky.zenith;
}
} // namespace

void GlRenderer::drawSky(Runtime& runtime, Camera& camera, const glm::mat4& view) {
    if (!sky_.id()) return;
    const RenderSettings& rs = runtime.services().get<RenderSettings>();
    glUseProgram(sky_.id());
    // Dropping the translation keeps the sky infinitely far away: it turns with the camera but
    // does not move with it.
    glm::mat4 rotation = glm::mat4(glm::mat3(view));
    // The inverse leads from a point on the screen back to a direction in the world, which the
    // shader needs for each pixel.
    glm::mat4 inv = glm::inverse(plainProjection(camera) * rotation);
    glUniformMatrix4fv(sky_.uniform("uInvRay"), 1, GL_FALSE, glm::value_ptr(inv));
    setSkyUniforms(runtime, sky_.id(), skyZenith(camera, rs));
    // At the lowest shader detail the cover is 0, whatever the scene asks for.
    glUniform1f(sky_.uniform("uCloudCover"), rs.shaderDetail > 0 ? rs.sky.cloudCover : 0.0f);
    glUniform1f(sky_.uniform("uTime"), time_);
    glUniform3fv(sky_.uniform("uAmbient"), 1, glm::value_ptr(rs.ambientColor));
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, detail_);
    glActiveTexture(GL_TEXTURE0);
    // At the far plane under the depth test: only where no surface was drawn.
    glEnable(GL_DEPTH_TEST);
    // The depth buffer is cleared to 1, and the far plane is also 1. With GL_LESS the sky would
    // fail against the empty pixels it should fill.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthMask(GL_TRUE);
}

namespace {

// Solid surfaces draw near to far so hidden pixels fail the depth test before they are shaded;
// the road goes before the ground it lies on.
int groupRank(DrawGroup g) {
    // batchesFor tests ranks 2 and 3 by number to decide what may be instanced, so a change here
    // has to be made there too.
    switch (g) {
    case DrawGroup::Vehicle:
        return 0;
    case DrawGroup::Road:
        return 1;
    case DrawGroup::Other:
        return 2;
    case DrawGroup::Vegetation:
        return 3;
    case DrawGroup::Terrain:
        return 4;
    default:
        return 5;
    }
}

} // namespace

std::vector<GlRenderer::Batch> GlRenderer::batchesFor(Runtime& runtime, Camera& camera,
                                                      const std::vector<Ref<MeshRenderer>>& visible,
                                                      glm::vec3 eye, std::size_t& firstBlended) {
    const RenderSettings& rs = runtime.services().get<RenderSettings>();
    const bool offscreen = camera.targetTexture != nullptr; // reflections: a shorter list
    struct Item {
        MeshRenderer* r;
        float distance;
        int rank;
        bool blended;
        bool flipped;
    };
    std::vector<Item> items;
    items.reserve(visible.size());
    float vegFar = offscreen ? rs.vegetationDistance * 0.4f : rs.vegetationDistance;
    for (const Ref<MeshRenderer>& ref : visible) {
        MeshRenderer* r = ref.get();
        if (!r || !r->commonMaterial()) continue;
        const Material& m = *r->commonMaterial();
        if (!(rs.passes & passOf(m.group))) continue;
        auto sphere = renderwalk::worldBounds(*r);
        float d = std::max(0.0f, glm::length(sphere.centre - eye) - sphere.radius);
        if (m.group == DrawGroup::Vegetation) {
            bool small = sphere.radius < 1.5f;
            if (d > (small ? vegFar * 0.3f : vegFar)) continue;
            if (small && (offscreen || thinnedOut(*r, rs.vegetationDensity * rs.vegetationScale))) continue;
        }
        if (offscreen && m.group != DrawGroup::Terrain && sphere.radius < 0.6f) continue;
        bool blended = renderwalk::seeThrough(m);
        bool flipped = glm::determinant(glm::mat3(r->transform().localToWorld())) < 0.0f;
        items.push_back({r, blended ? glm::length(r->transform().position() - eye) : d, groupRank(m.group),
                         blended, flipped});
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.blended != b.blended) return !a.blended;
        if (a.blended) return a.distance > b.distance;
        if (a.rank != b.rank) return a.rank < b.rank;
        // Plants and props gather by mesh and material into instanced draws.
        if (a.rank >= 2 && a.rank <= 3) {
            if (a.r->mesh.get() != b.r->mesh.get()) return a.r->mesh.get() < b.r->mesh.get();
            if (a.r->commonMaterial() != b.r->commonMaterial())
                return a.r->commonMaterial() < b.r->commonMaterial();
        }
        return a.distance < b.distance;
    });
    std::vector<Batch> out;
    firstBlended = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        bool joins = false;
        if (!it.blended && !out.empty() && i > 0 && !items[i - 1].blended) {
            MeshRenderer* prev = out.back().members.front();
            joins = prev->mesh == it.r->mesh && prev->commonMaterial() == it.r->commonMaterial() &&
                    items[i - 1].flipped == it.flipped && it.rank >= 2 && it.rank <= 3;
        }
        if (joins)
            out.back().members.push_back(it.r);
        else
            out.push_back({{it.r}, it.distance, it.rank});
        if (!it.blended) firstBlended = out.size();
    }
    // The plants' draws near to far by their nearest member (each draw's members already are), so
    // near crowns and grass hide what stands behind them before it is shaded.
    auto plants = [](const Batch& b) { return b.rank == groupRank(DrawGroup::Vegetation); };
    auto first = std::find_if(out.begin(), out.begin() + std::ptrdiff_t(firstBlended), plants);
    auto last = std::find_if_not(first, out.begin() + std::ptrdiff_t(firstBlended), plants);
    std::stable_sort(first, last, [](const Batch& a, const Batch& b) { return a.nearest < b.nearest; });
    return out;
}

void GlRenderer::renderCamera(Camera& camera) {
    Runtime& runtime = camera.runtime();
    const RenderSettings& rs = runtime.services().get<RenderSettings>();
    renderwalk::CurrentCamera current(runtime, camera);
    ++stats_.cameras;

    CameraPass pass;
    pass.camera = &camera;
    pass.view = camera.viewMatrix();
    pass.proj = camera.projectionMatrix();
    pass.camPos = glm::vec3(glm::inverse(pass.view)[3]);
    pass.target = screen_;
    if (camera.targetTexture) {
        GpuTarget* g = targetFor(camera.targetTexture);
        if (!g) return;
        pass.target = {g->fbo, g->width, g->height};
        pass.into = camera.targetTexture.get();
    }
    pass.shadows = shadowMap_.ready && !camera.targetTexture && &camera == Camera::main(runtime);
    auto visible = renderwalk::visibleRenderers(runtime, camera);

    GLint previousFbo = 0, previousViewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousFbo);
    glGetIntegerv(GL_VIEWPORT, previousViewport);
    glBindFramebuffer(GL_FRAMEBUFFER, pass.target.fbo);
    glViewport(0, 0, pass.target.width, pass.target.height);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    bool sky = false;
    switch (camera.backdrop) {
    case Backdrop::Sky:
        // The sky covers what is left after the solid surfaces; without it, a plain horizon colour.
        sky = (rs.passes & PassSky) != 0;
        glClearColor(rs.sky.horizon.r, rs.sky.horizon.g, rs.sky.horizon.b, 1.0f);
        glClear(sky ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        break;
    case Backdrop::Colour:
        glClearColor(camera.backgroundColor.r, camera.backgroundColor.g, camera.backgroundColor.b,
                     camera.backgroundColor.a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        break;
    case Backdrop::DepthOnly:
        glClear(GL_DEPTH_BUFFER_BIT);
        break;
    case Backdrop::Keep:
        break;
    }

    if (surfacesBuilt_) {
        std::size_t firstBlended = 0;
        auto batches = batchesFor(runtime, camera, visible, pass.camPos, firstBlended);
        std::set<int> hooked;
        // Keeps what the batches point at alive against hooks that destroy objects.
        std::vector<Ref<MeshRenderer>> refs;
        for (std::size_t i = 0; i < batches.size(); ++i) {
            bool blended = i >= firstBlended;
            if (i == firstBlended && sky) {
                drawSky(runtime, camera, pass.view);
                sky = false;
            }
            if (i == 0 || i == firstBlended) applyPass(runtime, pass, blended);
            Batch& batch = batches[i];
            refs.assign(batch.members.begin(), batch.members.end());
            // The object's hooks run right before it draws; a mirror renders its reflection here.
            int before = stats_.cameras;
            for (const Ref<MeshRenderer>& r : refs)
                if (r && r->liveAndEnabled()) renderwalk::callBeforeRender(runtime, camera, *r, hooked);
            if (stats_.cameras != before) applyPass(runtime, pass, blended);
            batch.members.clear();
            for (const Ref<MeshRenderer>& r : refs)
                if (r && r->liveAndEnabled() && r->commonMaterial() && r->mesh)
                    batch.members.push_back(r.get());
            if (!batch.members.empty()) drawBatch(runtime, batch, pass);
        }
        if (sky) drawSky(runtime, camera, pass.view);
        glDepthMask(GL_TRUE);
        drawParticles(runtime, camera, pass.view, pass.proj);
    } else if (sky) {
        drawSky(runtime, camera, pass.view);
    }

    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glFrontFace(GL_CCW);
    glBindVertexArray(0);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFbo));
    glViewport(previousViewport[0], previousViewport[1], previousViewport[2], previousViewport[3]);
}

// Binds this camera's target and the GL state of its pass, again after a nested render; each surface
// program takes the pass's uniforms when it is first used in it.
void GlRenderer::applyPass(Runtime& runtime, const CameraPass& pass, bool blended) {
    const RenderSettings& rs = runtime.services().get<RenderSettings>();
    pass_ = &pass;
    passSettings_ = rs;
    ++passStamp_;
    bound_ = nullptr;
    glBindFramebuffer(GL_FRAMEBUFFER, pass.target.fbo);
    glViewport(0, 0, pass.target.width, pass.target.height);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, pass.shadows ? shadowMap_.depth : 0);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, detail_);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, foliage_);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (blended) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
    } else {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    }
}

// The program must already be in use. Taking the stamp at the end keeps drawBatch from repeating
// the upload within the pass.
void GlRenderer::setPassUniforms(SurfaceProgram& sp, const CameraPass& pass) {
    const RenderSettings& rs = passSettings_;
    const SurfaceUniforms& su = sp.u;
    Camera& camera = *pass.camera;
    glm::mat4 viewProj = pass.proj * pass.view;
    glUniformMatrix4fv(su.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform3fv(su.camPos, 1, glm::value_ptr(pass.camPos));
    glm::vec3 sun = glm::normalize(rs.sunDirection);
    glUniform3fv(su.sunDir, 1, glm::value_ptr(sun));
    glUniform3fv(su.sunColor, 1, glm::value_ptr(rs.sunColor));
    glUniform3fv(su.ambient, 1, glm::value_ptr(rs.ambientColor));
    glUniform1f(su.time, time_);
    glUniform1f(su.lightsOn, rs.sky.lightsOn ? 1.0f : 0.0f);
    glUniform2f(su.targetSize, float(pass.target.width), float(pass.target.height));
    float fogScale = 1.0f / std::max(0.05f, rs.sky.fogDensity);
    // Fog start and end. With farClip 1000 and density 1 it runs from 300 to 950; density 2 halves
    // both to 150 and 475. Thinner fog moves the start away but leaves the end at 95 percent of
    // farClip. The lower limit on density avoids a division by zero.
    glUniform2f(su.fog, camera.farClip * 0.3f * fogScale, camera.farClip * 0.95f * std::min(1.0f, fogScale));
    glm::vec3 zenith = skyZenith(camera, rs);
    glUniform3fv(su.zenith, 1, glm::value_ptr(zenith));
    glUniform3fv(su.horizon, 1, glm::value_ptr(rs.sky.horizon));
    glUniform3fv(su.ground, 1, glm::value_ptr(rs.sky.ground));
    glUniformMatrix4fv(su.shadowMat, 1, GL_FALSE, glm::value_ptr(shadowMap_.viewProj));
    sp.passStamp = passStamp_;
}

void GlRenderer::drawBatch(Runtime& runtime, const Batch& batch, const CameraPass& pass) {
    const RenderSettings& rs = runtime.services().get<RenderSettings>();
    MeshRenderer& r = *batch.members.front();
    const Material& m = *r.commonMaterial();
    GpuMesh* gm = meshFor(r.mesh);
    if (!gm) return;
    glm::mat4 model = r.transform().localToWorld();
    glm::mat3 basis(model);
    glm::mat3 normalMat = glm::transpose(glm::inverse(basis));
    // Meshes wind counter-clockwise about their outward normals, but the view matrix flips Z (the
    // camera looks along its +Z), so on screen front faces turn clockwise. A mirrored view and a
    // negatively scaled object each flip that once more.
    bool flipped = rs.mirroredWinding != (glm::determinant(basis) < 0.0f);
    glFrontFace(flipped ? GL_CCW : GL_CW);

    SurfaceMode mode = surfaceMode(m.shader);
    // Flat markers, water and leaf cards are seen from both sides.
    if (mode == SurfaceMode::Marker || mode == SurfaceMode::Water || mode == SurfaceMode::Foliage)
        glDisable(GL_CULL_FACE);
    else {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    }

    // Reflections and weak machines get the plain shading.
    int detail = pass.into ? 0 : std::clamp(rs.shaderDetail, 0, 2);
    bool shaded = mode == SurfaceMode::Lit || mode == SurfaceMode::Terrain || mode == SurfaceMode::Road ||
                  mode == SurfaceMode::Glass || mode == SurfaceMode::Foliage;
    bool pixelLights = rs.perPixelLights > 0 && mode != SurfaceMode::Marker && mode != SurfaceMode::Unlit &&
                       mode != SurfaceMode::Lamp && mode != SurfaceMode::Mirror;
    if (mode != SurfaceMode::Lit && mode != SurfaceMode::Terrain && mode != SurfaceMode::Road) detail = 0;
    SurfaceProgram* sp = surfaceProgram(mode, detail, pass.shadows && shaded, pixelLights);
    if (!sp) return;
    if (bound_ != sp) {
        glUseProgram(sp->program.id());
        bound_ = sp;
    }
    if (sp->passStamp != passStamp_) setPassUniforms(*sp, pass);
    const SurfaceUniforms& su = sp->u;

    glUniformMatrix4fv(su.model, 1, GL_FALSE, glm::value_ptr(model));
    glUniformMatrix3fv(su.normalMat, 1, GL_FALSE, glm::value_ptr(normalMat));
    glUniform4fv(su.color, 1, glm::value_ptr(m.color));
    glUniform2fv(su.offset, 1, glm::value_ptr(m.baseTextureOffset));
    glUniform2fv(su.scale, 1, glm::value_ptr(m.mainTextureScale));
    glUniform1f(su.mud, m.mud);

    if (mode == SurfaceMode::Marker)
        glUniform1i(su.pattern, m.markerPattern == MarkerPattern::Stripes ? 1 : 0);
    GLuint refl = 0;
    if (mode == SurfaceMode::Water || mode == SurfaceMode::Mirror) {
        refl = sampledTexture(m, "_ReflectionTex", pass.into);
        // Mirrors switched off: the surface shows the sky it faces, not a stale reflection.
        if (mode == SurfaceMode::Mirror && !rs.mirrors) refl = 0;
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, refl ? refl : black_);
    glUniform1i(su.hasRefl, refl ? 1 : 0);

    glBindVertexArray(gm->vao);
    if (batch.members.size() == 1) {
        glUniform1i(su.instanced, 0);
        glDrawElements(GL_TRIANGLES, gm->count, GL_UNSIGNED_INT, nullptr);
    } else {
        uploadInstances(batch.members);
        glUniform1i(su.instanced, 1);
        glDrawElementsInstanced(GL_TRIANGLES, gm->count, GL_UNSIGNED_INT, nullptr,
                                GLsizei(batch.members.size()));
    }
    ++stats_.draws;
    stats_.instances += int(batch.members.size());
    stats_.triangles += long(gm->count / 3) * long(batch.members.size());
    ++stats_.groupDraws[std::size_t(m.group)];
    stats_.groupTriangles[std::size_t(m.group)] += long(gm->count / 3) * long(batch.members.size());
}

void GlRenderer::drawParticles(Runtime& runtime, Camera& camera, const glm::mat4& view,
                               const glm::mat4& proj) {
    if (!particle_.id() || !(runtime.services().get<RenderSettings>().passes & PassEffects)) return;
    std::vector<float> data;
    glm::vec3 right(view[0][0], view[1][0], view[2][0]);
    glm::vec3 up(view[0][1], view[1][1], view[2][1]);
    const glm::vec2 corners[6] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    for (auto& [id, e] : dust_.emitters()) {
        if (!renderwalk::layerVisible(camera, e.layer)) continue;
        for (const DustParticles::Particle& p : e.particles) {
            float t = p.age / p.lifetime;
            float half = p.size * (0.5f + 1.5f * t) * 0.5f;
            float alpha = e.color.a * (1.0f - t) * std::min(1.0f, t * 8.0f);
            for (const glm::vec2& c : corners) {
                glm::vec3 v = p.position + (right * c.x + up * c.y) * half;
                data.insert(data.end(), {v.x, v.y, v.z, c.x, c.y, e.color.r, e.color.g, e.color.b, alpha});
            }
        }
    }
    if (data.empty()) return;
    glUseProgram(particle_.id());
    glm::mat4 vp = proj * view;
    glUniformMatrix4fv(particle_.uniform("uViewProj"), 1, GL_FALSE, glm::value_ptr(vp));
    glUniform3fv(particle_.uniform("uAmbient"), 1,
                 glm::value_ptr(runtime.services().get<RenderSettings>().ambientColor));
    glUniform3fv(particle_.uniform("uSunColor"), 1,
                 glm::value_ptr(runtime.services().get<RenderSettings>().sunColor));
    glBindVertexArray(particleVao_);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(), GL_STREAM_DRAW);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(data.size() / 9));
    glDepthMask(GL_TRUE);
    ++stats_.draws;
}

} // namespace eng::desktop
