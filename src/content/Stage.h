#pragma once
#include "content/Ground.h"
#include "content/MeshBuild.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Scene.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/Camera.h"
#include "rendering/SceneLight.h"

#include <string>

// The 3D set of the menu screens: a camera with the scene's ear, and a meadow to stand the cars in.
namespace content {

inline eng::Camera& stageCamera(eng::Scene& s, const std::string& name, glm::vec3 position,
                                glm::vec3 lookAt) {
    auto& o = s.createObject(name);
    o.tag = "ViewCamera";
    o.transform().setPosition(position);
    o.transform().lookAt(lookAt);
    auto& cam = o.addComponent<eng::Camera>();
    cam.backdrop = eng::Backdrop::Sky;
    cam.backgroundColor = {0.42f, 0.55f, 0.68f, 1};
    // The menus' own light: a clear midday, whatever level was played before.
    o.addComponent<SceneLight>();
    // Without an enabled listener the desktop mixer stays silent.
    o.addComponent<eng::AudioListener>();
    return cam;
}

// The floor the cars stand on, in a meadow with trees round about; nothing grows within `clear` m
// of the middle but the shortest grass, from 0.8 of it.
inline eng::SceneObject& stageFloor(eng::Scene& s, const std::string& name, float size,
                                    float meadowDrop = 0.0f, float clear = 4.0f) {
    auto& o = s.createObject(name);
    buildMeadow(s, o, size, clear, meadowDrop);
    // Solid, so a drivable car stands on it.
    auto& c = o.addComponent<eng::BoxCollider>();
    c.size = {size, 1.0f, size};
    c.center = {0, -0.5f, 0};
    return o;
}

} // namespace content
