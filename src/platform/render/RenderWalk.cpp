#include "platform/render/RenderWalk.h"
#include "platform/core/Runtime.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"

#include <algorithm>

namespace eng::renderwalk {

std::vector<Camera*> camerasByDepth(Runtime& runtime) {
    std::vector<Camera*> cams;
    for (Camera* c : runtime.all<Camera>())
        if (c->enabled()) cams.push_back(c);
    std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    return cams;
}

bool layerVisible(const Camera& camera, int layer) {
    if (layer < 0 || layer > 31) return false;
    return (camera.drawnLayers >> layer) & 1u;
}

// Needs a mesh. A 2 x 2 x 2 box has a half-diagonal of 1.73; scaled by (1, 3, 1), its radius
// becomes 5.20.
Sphere worldBounds(MeshRenderer& r) {
    const Mesh::Bounds& b = r.mesh->bounds();
    glm::mat4 m = r.transform().localToWorld();
    glm::vec3 centre = glm::vec3(m * glm::vec4((b.min + b.max) * 0.5f, 1.0f));
    // The longest axis scale bounds any stretch of the box.
    float scale =
        std::max({glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))});
    return {centre, glm::length(b.max - b.min) * 0.5f * scale};
}

bool inFrustum(const glm::mat4& vp, const Sphere& s) {
    // Planes row3 +- row0/1/2 of the clip matrix; each keeps the side where w +- x (y, z) >= 0.
    glm::vec4 r0(vp[0][0], vp[1][0], vp[2][0], vp[3][0]);
    glm::vec4 r1(vp[0][1], vp[1][1], vp[2][1], vp[3][1]);
    glm::vec4 r2(vp[0][2], vp[1][2], vp[2][2], vp[3][2]);
    glm::vec4 r3(vp[0][3], vp[1][3], vp[2][3], vp[3][3]);
    const glm::vec4 planes[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (const glm::vec4& p : planes) {
        float len = glm::length(glm::vec3(p));
        if (len < 1e-12f) continue;
        // The planes are not normalised, so the radius is multiplied by len: at len 2, a radius of
        // 1.5 rejects only below -3. A sphere just off a corner may still pass all six tests.
        if (glm::dot(glm::vec3(p), s.centre) + p.w < -s.radius * len) return false;
    }
    return true;
}

std::vector<Ref<MeshRenderer>> visibleRenderers(Runtime& runtime, Camera& camera) {
    glm::mat4 vp = camera.projectionMatrix() * camera.viewMatrix();
    std::vector<Ref<MeshRenderer>> out;
    for (MeshRenderer* r : runtime.all<MeshRenderer>()) {
        if (!r->enabled() || !r->mesh || !r->commonMaterial()) continue;
        if (!layerVisible(camera, r->object().layer)) continue;
        if (!inFrustum(vp, worldBounds(*r))) continue;
        out.emplace_back(r);
    }
    return out;
}

bool seeThrough(const Material& m) {
    return m.shader == "water" || m.shader == "marker" || m.color.a < 0.999f;
}

DrawOrder drawOrder(const std::vector<Ref<MeshRenderer>>& visible, glm::vec3 eye) {
    DrawOrder out;
    std::vector<std::pair<float, Ref<MeshRenderer>>> blended;
    for (const Ref<MeshRenderer>& r : visible) {
        if (!r || !r->commonMaterial()) continue;
        if (seeThrough(*r->commonMaterial()))
            blended.push_back({glm::length(r->transform().position() - eye), r});
        else
            out.renderers.push_back(r);
    }
    std::stable_sort(blended.begin(), blended.end(), [](auto& a, auto& b) { return a.first > b.first; });
    out.firstBlended = out.renderers.size();
    for (auto& [d, r] : blended)
        out.renderers.push_back(r);
    return out;
}

void callBeforeRender(Runtime& runtime, Camera& camera, MeshRenderer& renderer, std::set<int>& done) {
    SceneObject& o = renderer.object();
    if (!done.insert(o.instanceId()).second) return;
    // Hooks may add components; only those present now are called.
    std::vector<Component*> comps;
    std::vector<Life> lives;
    for (auto& c : o.components()) {
        comps.push_back(c.get());
        lives.push_back(c->life());
    }
    for (std::size_t i = 0; i < comps.size(); ++i) {
        if (!lives[i]->alive || !comps[i]->liveAndEnabled()) continue;
        Component* c = comps[i];
        runtime.guarded(c, "onBeforeRender", [&] { c->onBeforeRender(camera); });
    }
}

// previous_ is read before the body overwrites currentCamera.
CurrentCamera::CurrentCamera(Runtime& runtime, Camera& camera)
    : runtime_(runtime), previous_(runtime.services().get<RenderSettings>().currentCamera) {
    runtime.services().get<RenderSettings>().currentCamera = &camera;
}

CurrentCamera::~CurrentCamera() {
    runtime_.services().get<RenderSettings>().currentCamera = previous_;
}

} // namespace eng::renderwalk
