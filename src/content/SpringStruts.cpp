#include "content/SpringStruts.h"
#include "platform/core/Runtime.h"
#include "platform/core/SceneObject.h"
#include "platform/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>
#include <memory>

namespace content {

namespace {

// A tube of `sides` along the points, `radius` thick, one colour.
void addTube(eng::Mesh& m, const std::vector<glm::vec3>& path, float radius, int sides, glm::vec4 col) {
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const glm::vec3 a = path[i], b = path[i + 1], along = glm::normalize(b - a);
        glm::vec3 side = glm::normalize(
            glm::cross(along, std::abs(along.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0)));
        const glm::vec3 other = glm::cross(along, side);
        const unsigned base = unsigned(m.vertices.size());
        for (int k = 0; k <= sides; ++k) {
            const float t = 6.2831853f * float(k) / float(sides);
            const glm::vec3 n = side * std::cos(t) + other * std::sin(t);
            m.vertices.push_back({a + n * radius, n, {0, 0}, col});
            m.vertices.push_back({b + n * radius, n, {0, 1}, col});
        }
        for (int k = 0; k < sides; ++k) {
            const unsigned p = base + unsigned(2 * k);
            // Counter-clockwise seen from outside.
            m.indices.insert(m.indices.end(), {p, p + 2, p + 1, p + 1, p + 2, p + 3});
        }
    }
}

} // namespace

eng::MeshPtr SpringStruts::strutMesh() {
    auto m = std::make_shared<eng::Mesh>();
    m->name = "strut";
    // The damper: a dark body below, a bright rod above.
    addTube(*m, {{0, 0.0f, 0}, {0, 0.55f, 0}}, 0.035f, 6, {0.12f, 0.12f, 0.13f, 1});
    addTube(*m, {{0, 0.55f, 0}, {0, 1.0f, 0}}, 0.016f, 5, {0.75f, 0.76f, 0.78f, 1});
    // The coil round it, six turns end to end.
    std::vector<glm::vec3> coil;
    const int turns = 6, perTurn = 8;
    for (int i = 0; i <= turns * perTurn; ++i) {
        const float t = float(i) / float(turns * perTurn), a = 6.2831853f * float(i) / float(perTurn);
        coil.push_back({std::cos(a) * 0.07f, 0.08f + 0.84f * t, std::sin(a) * 0.07f});
    }
    addTube(*m, coil, 0.012f, 4, {0.85f, 0.62f, 0.10f, 1});
    return m;
}

eng::MaterialPtr SpringStruts::strutMaterial() {
    auto m = std::make_shared<eng::Material>();
    m->name = "strut";
    m->group = eng::DrawGroup::Vehicle;
    return m;
}

float SpringStruts::length(std::size_t i) const {
    if (i >= struts.size() || !struts[i].drawn) return 0.0f;
    return struts[i].drawn->transform().localScale().y;
}

void SpringStruts::onLateFrame() {
    // After the wheels have taken their place for this frame; nobody sees them in a headless run.
    if (!runtime().services().get<eng::RenderSettings>().seen) return;
    for (Strut& s : struts) {
        if (!s.wheel || !s.drawn) continue;
        eng::Transform& w = s.wheel->transform();
        // The hub in the vehicle's frame, whether the wheel hangs under the vehicle or elsewhere.
        glm::vec3 hub = w.parent() == &transform()
                            ? w.localPosition()
                            : glm::vec3(transform().worldToLocal() * glm::vec4(w.position(), 1.0f));
        hub.x += hub.x > 0.0f ? -s.inset : s.inset;
        const glm::vec3 up = s.top - hub;
        const float len = std::max(glm::length(up), 0.05f);
        eng::Transform& d = s.drawn->transform();
        d.setLocalPosition(hub);
        // Turned from straight up to lean the way the hub sits under its mount.
        const glm::vec3 dir = up / len, axis = glm::cross(glm::vec3(0, 1, 0), dir);
        const float turn = std::acos(std::clamp(dir.y, -1.0f, 1.0f));
        d.setLocalRotation(glm::length(axis) > 1e-5f ? glm::angleAxis(turn, glm::normalize(axis))
                                                     : glm::quat(1, 0, 0, 0));
        d.setLocalScale({1.0f, len, 1.0f});
    }
}

} // namespace content
