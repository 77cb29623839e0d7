#pragma once
#include "content/MeshBuild.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Scene.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/Camera.h"

#include <string>

// The 3D set of the menu screens: a camera with the scene's ear, and a floor to stand the cars on.
namespace content {

inline eng::Camera& stageCamera(eng::Scene& s, const std::string& name, glm::vec3 position,
                                glm::vec3 lookAt) {
    auto& o = s.createObject(name);
    o.tag = "MainCamera";
    o.transform().setPosition(position);
    o.transform().lookAt(lookAt);
    auto& cam = o.addComponent<eng::Camera>();
    cam.clearFlags = eng::ClearMode::SolidColor;
    cam.backgroundColor = {0.42f, 0.55f, 0.68f, 1};
    // Without an enabled listener the desktop mixer stays silent.
    o.addComponent<eng::AudioListener>();
    return cam;
}

inline eng::SceneObject& stageFloor(eng::Scene& s, const std::string& name, float size, glm::vec4 color) {
    auto& o = s.createObject(name);
    drawMesh(o, eng::Mesh::quad({size, size}), material(name, "lit", color));
    // Solid, so a drivable car stands on it.
    auto& c = o.addComponent<eng::BoxCollider>();
    c.size = {size, 1.0f, size};
    c.center = {0, -0.5f, 0};
    return o;
}

} // namespace content
