#pragma once
#include "platform/core/Component.h"
#include "platform/render/Camera.h"
#include "platform/render/Texture.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <map>

// Turns the flat surface it sits on into a mirror: before a camera draws the surface, the scene as
// seen in the surface's plane is rendered into a square texture by a hidden reflection camera, and
// every material of the surface with a "_ReflectionTex" slot gets that texture.
class MirrorReflection : public eng::Component {
  public:
    bool m_DisablePixelLights = true;
    int m_TextureSize = 256;
    float m_ClipPlaneOffset = 0.07f;
    std::uint32_t m_ReflectLayers = 0xFFFFFFFFu;

    void onBeforeRender(eng::Camera& camera) override;
    void onDisable() override;

    // Fills `reflectionMat` with the reflection through `plane` (a, b, c, d): a·x + b·y + c·z + d = 0.
    static void CalculateReflectionMatrix(glm::mat4& reflectionMat, const glm::vec4& plane);

  private:
    friend class MirrorReflectionProbe; // tests look inside

    eng::Camera* CreateMirrorObjects(eng::Camera& currentCamera);
    void UpdateCameraModes(eng::Camera& src, eng::Camera* dest);
    glm::vec4 CameraSpacePlane(eng::Camera& cam, glm::vec3 pos, glm::vec3 normal, float sideSign) const;
    void destroyTexture();

    // Keyed by the viewing camera's instance id: an address can be reused after a camera is gone.
    std::map<int, eng::Ref<eng::Camera>> m_ReflectionCameras;
    eng::RenderTexturePtr m_ReflectionTexture;
    int m_OldReflectionTextureSize = 0;

    // One for all mirrors: a mirror seen inside another's reflection does not start its own.
    static bool s_InsideRendering;
};
