#pragma once
#include "platform/core/Scene.h"
#include "platform/render/MeshRenderer.h"

#include <memory>
#include <string>

// Small builders for the scenes' 3D objects: a material, and an object that draws a mesh with it.
namespace content {

inline eng::MaterialPtr material(const std::string& name, const std::string& shader, glm::vec4 color) {
    auto m = std::make_shared<eng::Material>();
    m->name = name;
    m->shader = shader;
    m->color = color;
    return m;
}

// Draws `mesh` with `mat` on an object that has no renderer yet.
inline eng::MeshRenderer& drawMesh(eng::SceneObject& o, eng::MeshPtr mesh, eng::MaterialPtr mat) {
    auto& r = o.addComponent<eng::MeshRenderer>();
    r.mesh = std::move(mesh);
    r.setSharedMaterial(std::move(mat));
    return r;
}

inline eng::SceneObject& meshObject(eng::Scene& s, const std::string& name, eng::SceneObject* parent,
                                    eng::MeshPtr mesh, eng::MaterialPtr mat, glm::vec3 at = {}) {
    auto& o = s.createObject(name, parent);
    o.transform().setLocalPosition(at);
    drawMesh(o, std::move(mesh), std::move(mat));
    return o;
}

} // namespace content
