#include "platform/render/NullRenderer.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderWalk.h"

#include <algorithm>

namespace eng {

bool NullRenderer::CameraRender::drew(const std::string& objectName) const {
    return std::any_of(drawn.begin(), drawn.end(), [&](const Drawn& d) { return d.object == objectName; });
}

// The pointers lead into renders_, so the next render or clear() may leave them dangling.
std::vector<const NullRenderer::CameraRender*>
NullRenderer::rendersBy(const std::string& cameraObject) const {
    std::vector<const CameraRender*> out;
    for (const CameraRender& r : renders_)
        if (r.camera == cameraObject) out.push_back(&r);
    return out;
}

void NullRenderer::present(Runtime& runtime) {
    ++frames_;
    for (Camera* c : renderwalk::camerasByDepth(runtime)) {
        Ref<Camera> cam(c);
        // An earlier camera's hooks may have destroyed this one.
        if (cam) renderCamera(*cam);
    }
}

void NullRenderer::renderCamera(Camera& camera) {
    Runtime& runtime = camera.runtime();
    RenderSettings& rs = runtime.services().get<RenderSettings>();
    renderwalk::CurrentCamera current(runtime, camera);

    std::size_t index = renders_.size();
    CameraRender rec;
    rec.camera = camera.object().name;
    rec.cameraId = camera.instanceId();
    rec.position = camera.transform().position();
    rec.worldToCamera = camera.viewMatrix();
    rec.projection = camera.projectionMatrix();
    rec.drawnLayers = camera.drawnLayers;
    rec.target = camera.targetTexture;
    rec.mirroredWinding = rs.mirroredWinding;
    rec.perPixelLights = rs.perPixelLights;
    glm::vec3 eye = glm::vec3(glm::inverse(rec.worldToCamera)[3]);
    renders_.push_back(std::move(rec));

    std::set<int> hooked;
    auto order = renderwalk::drawOrder(renderwalk::visibleRenderers(runtime, camera), eye);
    for (const Ref<MeshRenderer>& r : order.renderers) {
        if (!r || !r->liveAndEnabled()) continue;
        renderwalk::callBeforeRender(runtime, camera, *r, hooked);
        // The hook may have ended it, or rendered another camera: write into this camera's own record.
        if (!r || !r->liveAndEnabled() || !r->commonMaterial()) continue;
        const SceneObject& o = r->object();
        renders_[index].drawn.push_back(
            {o.name, o.instanceId(), o.layer, r->commonMaterial()->texture("_ReflectionTex")});
    }
}

} // namespace eng
