#pragma once
#include "platform/core/Scene.h"
#include "platform/render/MeshRenderer.h"

#include <memory>
#include <string>
#include <utility>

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
    r.setCommonMaterial(std::move(mat));
    return r;
}

inline eng::SceneObject& meshObject(eng::Scene& s, const std::string& name, eng::SceneObject* parent,
                                    eng::MeshPtr mesh, eng::MaterialPtr mat, glm::vec3 at = {}) {
    auto& o = s.createObject(name, parent);
    o.transform().setLocalPosition(at);
    drawMesh(o, std::move(mesh), std::move(mat));
    return o;
}

// Adds a triangle with its own face normal, wound so that the normal points away from `inside`.
inline void face(eng::Mesh& m, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 inside,
                 glm::vec4 col = glm::vec4(1)) {
    glm::vec3 n = glm::cross(b - a, c - a);
    if (glm::length(n) < 1e-9f) return;
    n = glm::normalize(n);
    if (glm::dot(n, (a + b + c) / 3.0f - inside) < 0) {
        std::swap(b, c);
        n = -n;
    }
    unsigned i = unsigned(m.vertices.size());
    m.vertices.push_back({a, n, {0, 0}, col});
    m.vertices.push_back({b, n, {0, 0}, col});
    m.vertices.push_back({c, n, {0, 0}, col});
    m.indices.insert(m.indices.end(), {i, i + 1, i + 2});
}

inline void quadFace(eng::Mesh& m, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec3 inside,
                     glm::vec4 col = glm::vec4(1)) {
    face(m, a, b, c, inside, col);
    face(m, a, c, d, inside, col);
}

} // namespace content
