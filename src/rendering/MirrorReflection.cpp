#include "rendering/MirrorReflection.h"
#include "platform/engine/Engine.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderWalk.h"

#include <string>

// Static, so one flag covers all mirrors: while one renders its reflection, no other starts a
// render of its own and the recursion stops at one level.
bool MirrorReflection::s_InsideRendering = false;

namespace {

// Puts the shared render state back however the reflection render ends, so one failed render
// cannot leave every later frame culling the wrong faces or with mirrors switched off.
struct ReflectionRenderScope {
    eng::RenderSettings& settings;
    bool& inside;
    bool restoreLights;
    int savedLights;
    ~ReflectionRenderScope() {
        settings.mirroredWinding = false;
        if (restoreLights) settings.perPixelLights = savedLights;
        inside = false;
    }
};

} // namespace

void MirrorReflection::onBeforeRender(eng::Camera&) {
    auto* rend = object().getComponent<eng::MeshRenderer>();
    if (!liveAndEnabled() || !rend || !rend->commonMaterial() || !rend->liveAndEnabled()) return;
    eng::RenderSettings& settings = engine().renderSettings();
    // The graphics setting for weak machines leaves the surface showing its last reflection, or none.
    if (!settings.mirrors || !(settings.passes & eng::PassMirror)) return;
    // The graphics quality may choose the reflection's size; 0 leaves this mirror's own.
    if (settings.mirrorTextureSize > 0) m_TextureSize = settings.mirrorTextureSize;

    eng::Camera* cam = settings.currentCamera;
    if (!cam) return;
    // Far away a mirror is a few pixels: it shows the sky it faces (no texture) instead of a render.
    if (settings.mirrorDistance > 0.0f && !s_InsideRendering) {
        eng::renderwalk::Sphere bounds = eng::renderwalk::worldBounds(*rend);
        if (glm::length(bounds.centre - cam->transform().position()) - bounds.radius >
            settings.mirrorDistance) {
            for (const eng::MaterialPtr& mat : rend->commonMaterials())
                if (mat && mat->hasTexture("_ReflectionTex")) mat->setTexture("_ReflectionTex", nullptr);
            return;
        }
    }

    if (s_InsideRendering) return;
    s_InsideRendering = true;
    ReflectionRenderScope scope{settings, s_InsideRendering, m_DisablePixelLights, settings.perPixelLights};

    eng::Camera* reflectionCamera = CreateMirrorObjects(*cam);

    glm::vec3 pos = transform().position();
    glm::vec3 normal = glm::normalize(transform().up());

    if (m_DisablePixelLights) settings.perPixelLights = 0;

    UpdateCameraModes(*cam, reflectionCamera);

    float d = -glm::dot(normal, pos) - m_ClipPlaneOffset;
    glm::vec4 reflectionPlane(normal, d);

    glm::mat4 reflection(0.0f);
    CalculateReflectionMatrix(reflection, reflectionPlane);
    glm::vec3 oldpos = cam->transform().position();
    glm::vec4 moved = reflection * glm::vec4(oldpos, 1.0f);
    glm::vec3 newpos = glm::vec3(moved) / moved.w;
    reflectionCamera->setViewMatrix(cam->viewMatrix() * reflection);

    // The near plane becomes the mirror plane, so nothing behind the surface shows in it.
    glm::vec4 clipPlane = CameraSpacePlane(*reflectionCamera, pos, normal, 1.0f);
    reflectionCamera->setProjectionMatrix(cam->clippedProjection(clipPlane));

    reflectionCamera->drawnLayers = m_ReflectLayers & ~(1u << 4);
    reflectionCamera->targetTexture = m_ReflectionTexture;

    // The reflection flips handedness: front faces arrive wound the other way.
    settings.mirroredWinding = true;
    glm::vec3 euler = cam->transform().eulerAngles();
    reflectionCamera->transform().setPositionAndRotation(newpos,
                                                         eng::Transform::fromEuler({0.0f, euler.y, euler.z}));
    reflectionCamera->render();
    reflectionCamera->transform().setPosition(oldpos);
    settings.mirroredWinding = false;

    for (const eng::MaterialPtr& mat : rend->commonMaterials())
        if (mat && mat->hasTexture("_ReflectionTex")) mat->setTexture("_ReflectionTex", m_ReflectionTexture);
    // The scope restores the light count and clears the guard.
}

void MirrorReflection::onDisable() {
    destroyTexture();
    for (auto& [viewer, reflectionCamera] : m_ReflectionCameras)
        if (reflectionCamera) reflectionCamera->object().destroyNow();
    m_ReflectionCameras.clear();
}

void MirrorReflection::destroyTexture() {
    if (!m_ReflectionTexture) return;
    // Materials may still hold it; released tells the renderer its pixels are gone.
    m_ReflectionTexture->released = true;
    m_ReflectionTexture.reset();
}

eng::Camera* MirrorReflection::CreateMirrorObjects(eng::Camera& currentCamera) {
    if (!m_ReflectionTexture || m_ReflectionTexture->released ||
        m_OldReflectionTextureSize != m_TextureSize) {
        destroyTexture();
        m_ReflectionTexture = std::make_shared<eng::RenderTexture>(m_TextureSize, m_TextureSize, 16);
        m_ReflectionTexture->name = "__MirrorReflection" + std::to_string(instanceId());
        m_ReflectionTexture->powerOfTwo = true;
        m_ReflectionTexture->transient = true;
        m_OldReflectionTextureSize = m_TextureSize;
    }

    auto it = m_ReflectionCameras.find(currentCamera.instanceId());
    if (it != m_ReflectionCameras.end() && it->second) return it->second.get();

    auto& go = scene().createObject("Mirror Refl Camera id" + std::to_string(instanceId()) + " for " +
                                    std::to_string(currentCamera.instanceId()));
    auto& reflectionCamera = go.addComponent<eng::Camera>();
    go.addComponent<eng::Skybox>();
    // Renders only when this mirror asks it to.
    reflectionCamera.setEnabled(false);
    go.transform().setPositionAndRotation(transform().position(), transform().rotation());
    go.addComponent<eng::GlareLayer>();
    go.hidden = true;
    m_ReflectionCameras[currentCamera.instanceId()] = eng::Ref<eng::Camera>(reflectionCamera);
    return &reflectionCamera;
}

void MirrorReflection::UpdateCameraModes(eng::Camera& src, eng::Camera* dest) {
    if (!dest) return;
    dest->backdrop = src.backdrop;
    dest->backgroundColor = src.backgroundColor;
    if (src.backdrop == eng::Backdrop::Sky) {
        auto* sky = src.object().getComponent<eng::Skybox>();
        auto* mysky = dest->object().getComponent<eng::Skybox>();
        if (mysky) {
            if (!sky || !sky->material) {
                mysky->setEnabled(false);
            } else {
                mysky->setEnabled(true);
                mysky->material = sky->material;
            }
        }
    }
    dest->farClip = src.farClip;
    dest->nearClip = src.nearClip;
    dest->orthographic = src.orthographic;
    dest->fieldOfView = src.fieldOfView;
    dest->aspect = src.aspect;
    dest->orthographicSize = src.orthographicSize;
}

glm::vec4 MirrorReflection::CameraSpacePlane(eng::Camera& cam, glm::vec3 pos, glm::vec3 normal,
                                             float sideSign) const {
    glm::vec3 offsetPos = pos + normal * m_ClipPlaneOffset;
    glm::mat4 m = cam.viewMatrix();
    glm::vec4 q4 = m * glm::vec4(offsetPos, 1.0f);
    glm::vec3 cpos = glm::vec3(q4) / q4.w;
    glm::vec3 cnormal = glm::mat3(m) * normal;
    float len = glm::length(cnormal);
    cnormal = len > 0.00001f ? cnormal / len : glm::vec3(0.0f);
    cnormal *= sideSign;
    return {cnormal, -glm::dot(cpos, cnormal)};
}

// Fills in p' = p - 2 * (dot(n, p) + d) * n, which holds only for a unit normal n. For the plane
// (0, 1, 0, -2), height 2, the y scale is -1 and the y shift 4, so a point at height 5 lands at
// -1.
void MirrorReflection::CalculateReflectionMatrix(glm::mat4& reflectionMat, const glm::vec4& plane) {
    const float a = plane.x, b = plane.y, c = plane.z, d = plane.w;
    // glm indexes [column][row].
    reflectionMat[0][0] = 1.0f - 2.0f * a * a;
    reflectionMat[1][0] = -2.0f * a * b;
    reflectionMat[2][0] = -2.0f * a * c;
    reflectionMat[3][0] = -2.0f * d * a;

    reflectionMat[0][1] = -2.0f * b * a;
    reflectionMat[1][1] = 1.0f - 2.0f * b * b;
    reflectionMat[2][1] = -2.0f * b * c;
    reflectionMat[3][1] = -2.0f * d * b;

    reflectionMat[0][2] = -2.0f * c * a;
    reflectionMat[1][2] = -2.0f * c * b;
    reflectionMat[2][2] = 1.0f - 2.0f * c * c;
    reflectionMat[3][2] = -2.0f * d * c;

    // This bottom row keeps w at 1 for points, as in any affine transform.
    reflectionMat[0][3] = 0.0f;
    reflectionMat[1][3] = 0.0f;
    reflectionMat[2][3] = 0.0f;
    reflectionMat[3][3] = 1.0f;
}
