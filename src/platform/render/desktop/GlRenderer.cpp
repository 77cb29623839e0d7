#include "platform/render/desktop/GlRenderer.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/RenderWalk.h"

#include <algorithm>
#include <cstddef>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <set>

namespace eng::desktop {

namespace {

const glm::vec3 kZenith{0.27f, 0.49f, 0.84f};
const glm::vec3 kGround{0.42f, 0.40f, 0.36f};

glm::vec3 horizonFor(const glm::vec3& zenith) {
    return glm::mix(zenith, glm::vec3(1.0f), 0.65f);
}

// The projection without any oblique near plane, from the camera's own settings: the sky only
// needs the direction through each pixel, which the oblique plane does not change.
glm::mat4 plainProjection(const Camera& c) {
    if (c.orthographic) {
        float h = c.orthographicSize, w = h * c.aspect;
        return glm::ortho(-w, w, -h, h, c.nearClip, c.farClip);
    }
    return Camera::defaultProjection(c.fieldOfView, c.aspect, c.nearClip, c.farClip);
}

} // namespace

GlRenderer::GlRenderer(Log& log)
    : log_(log), surface_(kSurfaceVertex, kSurfaceFragment, "surface", log),
      sky_(kSkyVertex, kSkyFragment, "sky", log),
      particle_(kParticleVertex, kParticleFragment, "particle", log) {
    GLuint p = surface_.id();
    su_ = {glGetUniformLocation(p, "uModel"),       glGetUniformLocation(p, "uView"),
           glGetUniformLocation(p, "uProj"),        glGetUniformLocation(p, "uNormalMat"),
           glGetUniformLocation(p, "uSunDir"),      glGetUniformLocation(p, "uSunColor"),
           glGetUniformLocation(p, "uAmbient"),     glGetUniformLocation(p, "uMode"),
           glGetUniformLocation(p, "uColor"),       glGetUniformLocation(p, "uCamPos"),
           glGetUniformLocation(p, "uPixelLights"), glGetUniformLocation(p, "uTime"),
           glGetUniformLocation(p, "uOffset"),      glGetUniformLocation(p, "uScale"),
           glGetUniformLocation(p, "uPattern"),     glGetUniformLocation(p, "uHeightRange"),
           glGetUniformLocation(p, "uHasRefl"),     glGetUniformLocation(p, "uRefl"),
           glGetUniformLocation(p, "uFog"),         glGetUniformLocation(p, "uZenith"),
           glGetUniformLocation(p, "uHorizon"),     glGetUniformLocation(p, "uGround")};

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

    const unsigned char pixel[4] = {0, 0, 0, 255};
    glGenTextures(1, &black_);
    glBindTexture(GL_TEXTURE_2D, black_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
}

GlRenderer::~GlRenderer() {
    for (auto& [k, m] : meshes_)
        freeMesh(m);
    for (auto& [k, t] : targets_)
        freeTarget(t);
    freeTarget(scene_);
    glDeleteVertexArrays(1, &emptyVao_);
    glDeleteVertexArrays(1, &particleVao_);
    glDeleteBuffers(1, &particleVbo_);
    glDeleteTextures(1, &black_);
}

void GlRenderer::setScreenSize(int w, int h) {
    screenW_ = std::max(1, w);
    screenH_ = std::max(1, h);
}

// ---- resources ----------------------------------------------------------------------------------

void GlRenderer::freeMesh(GpuMesh& m) {
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    if (m.vbo) glDeleteBuffers(1, &m.vbo);
    if (m.ebo) glDeleteBuffers(1, &m.ebo);
    m.vao = m.vbo = m.ebo = 0;
}

void GlRenderer::freeTarget(GpuTarget& t) {
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.color) glDeleteTextures(1, &t.color);
    if (t.depth) glDeleteRenderbuffers(1, &t.depth);
    t.fbo = t.color = t.depth = 0;
    t.width = t.height = 0;
}

void GlRenderer::releaseGone() {
    for (auto it = targets_.begin(); it != targets_.end();) {
        auto owner = it->second.owner.lock();
        if (!owner || owner.get() != it->first || owner->released) {
            if (owner && owner.get() == it->first) owner->backendHandle = 0;
            freeTarget(it->second);
            it = targets_.erase(it);
        } else {
            ++it;
        }
    }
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

GlRenderer::GpuMesh* GlRenderer::meshFor(const std::shared_ptr<Mesh>& mesh) {
    if (!mesh || mesh->vertices.empty() || mesh->indices.empty()) return nullptr;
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
    glBindVertexArray(0);
    g.count = GLsizei(mesh->indices.size());
    mesh->backendHandle = g.vao;
    return &g;
}

namespace {

bool buildTarget(int w, int h, int depthBits, GLuint& fbo, GLuint& color, GLuint& depth) {
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, depthBits > 16 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16, w,
                          h);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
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

GlRenderer::GpuTarget* GlRenderer::targetFor(const std::shared_ptr<RenderTexture>& tex) {
    if (!tex || tex->released || tex->width <= 0 || tex->height <= 0) return nullptr;
    GpuTarget& g = targets_[tex.get()];
    if (g.owner.lock() == tex && g.width == tex->width && g.height == tex->height && g.fbo) return &g;
    freeTarget(g);
    g.owner = tex;
    if (!buildTarget(tex->width, tex->height, tex->depthBits, g.fbo, g.color, g.depth)) {
        log_.write("Render texture '" + tex->name + "' could not be made (" + std::to_string(tex->width) +
                   "x" + std::to_string(tex->height) + ")");
        freeTarget(g);
        targets_.erase(tex.get());
        return nullptr;
    }
    g.width = tex->width;
    g.height = tex->height;
    tex->backendHandle = g.color;
    return &g;
}

void GlRenderer::ensureSceneTarget(int w, int h) {
    if (scene_.fbo && scene_.width == w && scene_.height == h) return;
    freeTarget(scene_);
    if (buildTarget(w, h, 24, scene_.fbo, scene_.color, scene_.depth)) {
        scene_.width = w;
        scene_.height = h;
    } else {
        log_.write("Scaled scene target could not be made; drawing at full resolution");
        freeTarget(scene_);
    }
}

GLuint GlRenderer::sampledTexture(const Material& m, const char* slot, const RenderTexture* into) {
    TexturePtr t = m.texture(slot);
    auto* rt = dynamic_cast<RenderTexture*>(t.get());
    // Never sample the texture being drawn into: a mirror seen in its own reflection keeps its old look.
    if (!rt || rt->released || rt == into) return 0;
    auto it = targets_.find(rt);
    if (it == targets_.end() || it->second.owner.lock().get() != rt) return 0;
    return it->second.color;
}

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
    releaseGone();
    time_ = float(runtime.time().time);
    dust_.update(runtime, runtime.time().deltaTime);

    float scale = std::clamp(runtime.services().get<RenderSettings>().resolutionScale, 0.25f, 1.0f);
    screen_ = {0, screenW_, screenH_};
    if (scale < 0.999f) {
        ensureSceneTarget(std::max(1, int(screenW_ * scale)), std::max(1, int(screenH_ * scale)));
        if (scene_.fbo) screen_ = {scene_.fbo, scene_.width, scene_.height};
    }

    glBindFramebuffer(GL_FRAMEBUFFER, screen_.fbo);
    glViewport(0, 0, screen_.width, screen_.height);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    for (Camera* c : renderwalk::camerasByDepth(runtime)) {
        Ref<Camera> cam(c);
        if (!cam) continue; // an earlier camera's hooks destroyed it
        if (!cam->targetTexture) cam->aspect = float(screenW_) / float(screenH_);
        renderCamera(*cam);
    }

    if (screen_.fbo) {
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

void GlRenderer::setSkyUniforms(Runtime& runtime, GLuint program, const glm::vec3& zenith) {
    const RenderSettings& rs = runtime.services().get<RenderSettings>();
    glm::vec3 sun = glm::normalize(rs.sunDirection);
    glUniform3fv(glGetUniformLocation(program, "uZenith"), 1, glm::value_ptr(zenith));
    glm::vec3 horizon = horizonFor(zenith);
    glUniform3fv(glGetUniformLocation(program, "uHorizon"), 1, glm::value_ptr(horizon));
    glUniform3fv(glGetUniformLocation(program, "uGround"), 1, glm::value_ptr(kGround));
    glUniform3fv(glGetUniformLocation(program, "uSunDir"), 1, glm::value_ptr(sun));
    glUniform3fv(glGetUniformLocation(program, "uSunColor"), 1, glm::value_ptr(rs.sunColor));
}

namespace {
glm::vec3 skyZenith(Camera& camera) {
    if (auto* sky = camera.object().getComponent<Skybox>(); sky && sky->enabled() && sky->material)
        return glm::vec3(sky->material->color);
    return kZenith;
}
} // namespace

void GlRenderer::drawSky(Runtime& runtime, Camera& camera, const glm::mat4& view) {
    if (!sky_.id()) return;
    glUseProgram(sky_.id());
    glm::mat4 rotation = glm::mat4(glm::mat3(view));
    glm::mat4 inv = glm::inverse(plainProjection(camera) * rotation);
    glUniformMatrix4fv(sky_.uniform("uInvRay"), 1, GL_FALSE, glm::value_ptr(inv));
    setSkyUniforms(runtime, sky_.id(), skyZenith(camera));
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthMask(GL_TRUE);
}

void GlRenderer::renderCamera(Camera& camera) {
    Runtime& runtime = camera.runtime();
    renderwalk::CurrentCamera current(runtime, camera);
    ++stats_.cameras;

    CameraPass pass;
    pass.camera = &camera;
    pass.view = camera.worldToCameraMatrix();
    pass.proj = camera.projectionMatrix();
    pass.camPos = glm::vec3(glm::inverse(pass.view)[3]);
    pass.target = screen_;
    if (camera.targetTexture) {
        GpuTarget* g = targetFor(camera.targetTexture);
        if (!g) return;
        pass.target = {g->fbo, g->width, g->height};
        pass.into = camera.targetTexture.get();
    }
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

    switch (camera.clearFlags) {
    case ClearMode::Skybox:
        glClear(GL_DEPTH_BUFFER_BIT);
        drawSky(runtime, camera, pass.view);
        break;
    case ClearMode::SolidColor:
        glClearColor(camera.backgroundColor.r, camera.backgroundColor.g, camera.backgroundColor.b,
                     camera.backgroundColor.a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        break;
    case ClearMode::Depth:
        glClear(GL_DEPTH_BUFFER_BIT);
        break;
    case ClearMode::Nothing:
        break;
    }

    if (surface_.id()) {
        auto order = renderwalk::drawOrder(visible, pass.camPos);
        std::set<int> hooked;
        for (std::size_t i = 0; i < order.renderers.size(); ++i) {
            bool blended = i >= order.firstBlended;
            if (i == 0 || i == order.firstBlended) applyPass(runtime, pass, blended);
            const Ref<MeshRenderer>& r = order.renderers[i];
            if (!r || !r->isActiveAndEnabled()) continue;
            // The object's hooks run right before it draws; a mirror renders its reflection here.
            int before = stats_.cameras;
            renderwalk::callBeforeRender(runtime, camera, *r, hooked);
            if (stats_.cameras != before) applyPass(runtime, pass, blended);
            if (!r || !r->isActiveAndEnabled() || !r->sharedMaterial()) continue;
            drawRenderer(runtime, *r, pass.into);
        }
        glDepthMask(GL_TRUE);
        drawParticles(runtime, camera, pass.view, pass.proj);
    }

    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glFrontFace(GL_CCW);
    glBindVertexArray(0);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFbo));
    glViewport(previousViewport[0], previousViewport[1], previousViewport[2], previousViewport[3]);
}

// Binds this camera's target and the shader state of its pass, again after a nested render.
void GlRenderer::applyPass(Runtime& runtime, const CameraPass& pass, bool blended) {
    const RenderSettings& rs = runtime.services().get<RenderSettings>();
    Camera& camera = *pass.camera;
    glBindFramebuffer(GL_FRAMEBUFFER, pass.target.fbo);
    glViewport(0, 0, pass.target.width, pass.target.height);
    glUseProgram(surface_.id());
    glUniformMatrix4fv(su_.view, 1, GL_FALSE, glm::value_ptr(pass.view));
    glUniformMatrix4fv(su_.proj, 1, GL_FALSE, glm::value_ptr(pass.proj));
    glUniform3fv(su_.camPos, 1, glm::value_ptr(pass.camPos));
    glm::vec3 sun = glm::normalize(rs.sunDirection);
    glUniform3fv(su_.sunDir, 1, glm::value_ptr(sun));
    glUniform3fv(su_.sunColor, 1, glm::value_ptr(rs.sunColor));
    glUniform3fv(su_.ambient, 1, glm::value_ptr(rs.ambientColor));
    glUniform1i(su_.pixelLights, rs.pixelLightCount);
    glUniform1f(su_.time, time_);
    glUniform2f(su_.fog, camera.farClip * 0.35f, camera.farClip * 0.95f);
    glm::vec3 zenith = skyZenith(camera);
    glm::vec3 horizon = horizonFor(zenith);
    glUniform3fv(su_.zenith, 1, glm::value_ptr(zenith));
    glUniform3fv(su_.horizon, 1, glm::value_ptr(horizon));
    glUniform3fv(su_.ground, 1, glm::value_ptr(kGround));
    glUniform1i(su_.refl, 0);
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

void GlRenderer::drawRenderer(Runtime& runtime, MeshRenderer& r, const RenderTexture* into) {
    const RenderSettings& rs = runtime.services().get<RenderSettings>();
    const Material& m = *r.sharedMaterial();
    GpuMesh* gm = meshFor(r.mesh);
    if (!gm) return;
    glm::mat4 model = r.transform().localToWorld();
    glm::mat3 basis(model);
    glm::mat3 normalMat = glm::transpose(glm::inverse(basis));
    // Meshes wind counter-clockwise about their outward normals, but the view matrix flips Z (the
    // camera looks along its +Z), so on screen front faces turn clockwise. A mirrored view and a
    // negatively scaled object each flip that once more.
    bool flipped = rs.invertCulling != (glm::determinant(basis) < 0.0f);
    glFrontFace(flipped ? GL_CCW : GL_CW);

    SurfaceMode mode = surfaceMode(m.shader);
    // Flat markers and water are seen from both sides.
    if (mode == SurfaceMode::Marker || mode == SurfaceMode::Water)
        glDisable(GL_CULL_FACE);
    else {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    }

    glUniformMatrix4fv(su_.model, 1, GL_FALSE, glm::value_ptr(model));
    glUniformMatrix3fv(su_.normalMat, 1, GL_FALSE, glm::value_ptr(normalMat));
    glUniform1i(su_.mode, int(mode));
    glUniform4fv(su_.color, 1, glm::value_ptr(m.color));
    glUniform2fv(su_.offset, 1, glm::value_ptr(m.mainTextureOffset));
    glUniform2fv(su_.scale, 1, glm::value_ptr(m.mainTextureScale));

    if (mode == SurfaceMode::Terrain) {
        const Mesh::Bounds& b = r.mesh->bounds();
        float lo = 1e30f, hi = -1e30f;
        for (int i = 0; i < 8; ++i) {
            glm::vec3 corner((i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y,
                             (i & 4) ? b.max.z : b.min.z);
            float y = (model * glm::vec4(corner, 1.0f)).y;
            lo = std::min(lo, y);
            hi = std::max(hi, y);
        }
        glUniform2f(su_.heightRange, lo, hi);
    }
    if (mode == SurfaceMode::Marker)
        glUniform1i(su_.pattern, m.markerPattern == MarkerPattern::Stripes ? 1 : 0);
    GLuint refl = 0;
    if (mode == SurfaceMode::Water || mode == SurfaceMode::Mirror) {
        refl = sampledTexture(m, "_ReflectionTex", into);
        // Mirrors switched off: the surface shows the sky it faces, not a stale reflection.
        if (mode == SurfaceMode::Mirror && !rs.mirrors) refl = 0;
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, refl ? refl : black_);
    glUniform1i(su_.hasRefl, refl ? 1 : 0);

    glBindVertexArray(gm->vao);
    glDrawElements(GL_TRIANGLES, gm->count, GL_UNSIGNED_INT, nullptr);
    ++stats_.draws;
}

void GlRenderer::drawParticles(Runtime& runtime, Camera& camera, const glm::mat4& view,
                               const glm::mat4& proj) {
    if (!particle_.id()) return;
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
