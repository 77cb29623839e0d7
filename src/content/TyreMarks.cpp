#include "content/TyreMarks.h"
#include "content/Ground.h"
#include "content/Levels.h"
#include "content/Surfaces.h"
#include "platform/core/Runtime.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Renderer.h"
#include "progress/CurrentLevel.h"

#include <algorithm>
#include <memory>

namespace content {

namespace {

// The mark each ground takes, or none (alpha 0): ruts darker than the ground round them.
glm::vec4 markOf(Surface s) {
    switch (s) {
    case Surface::Grass:
        return {0.24f, 0.22f, 0.13f, 0.5f};
    case Surface::Mud:
        return {0.17f, 0.12f, 0.08f, 0.75f};
    case Surface::Snow:
        return {0.52f, 0.56f, 0.62f, 0.65f};
    default:
        return {0, 0, 0, 0};
    }
}

constexpr float kStep = 0.4f; // metres a wheel rolls between the points of its mark

} // namespace

void TyreMarks::onStart() {
    if (!surfaceAt) surfaceAt = surfaceReader(runtime());
    if (!drawnHeight)
        if (auto kind = data::kindOfScene(object().scene().name().c_str())) {
            const Track* t = &groundFor(*kind, currentlevel::get());
            drawnHeight = [t](float x, float z) { return terrainMeshHeight(*t, x, z); };
        }
    last_.assign(wheels.size(), glm::vec3(0.0f));
    marking_.assign(wheels.size(), false);
    mesh_ = std::make_shared<eng::Mesh>();
    mesh_->name = "tyre marks";
    auto material = std::make_shared<eng::Material>();
    material->name = "tyre marks";
    material->color = {1, 1, 1, 0.99f}; // see-through: drawn over the ground after it
    material->group = eng::DrawGroup::Effects;
    auto& o = object().scene().createObject(name() + " Tyre Marks");
    o.layer = object().layer;
    auto& r = o.addComponent<eng::MeshRenderer>();
    r.mesh = mesh_;
    r.setCommonMaterial(material);
    r.setEnabled(false); // until there is a mark
    drawn_ = &o;
}

void TyreMarks::onDestroy() {
    if (drawn_) drawn_->destroy();
}

void TyreMarks::onFrame() {
    // Nobody sees them in a headless run or a replay being checked.
    if (!runtime().services().get<eng::RenderSettings>().seen) return;
    const double now = time().time;
    for (std::size_t i = 0; i < wheels.size(); ++i) {
        eng::WheelProbe* w = wheels[i].get();
        const glm::vec4 mark =
            w && w->isGrounded() && surfaceAt ? markOf(surfaceAt(w->contactPoint())) : glm::vec4(0.0f);
        if (mark.a <= 0.0f) {
            marking_[i] = false;
            continue;
        }
        const glm::vec3 n = w->contactNormal();
        glm::vec3 p = w->contactPoint();
        // On the ground as it is drawn, which may stand a little above the ground the wheels feel.
        if (drawnHeight) p.y = std::max(p.y, drawnHeight(p.x, p.z));
        p += n * 0.04f;
        if (!marking_[i]) {
            marking_[i] = true;
            last_[i] = p;
            continue;
        }
        const float along = glm::length(p - last_[i]);
        if (along > 4.0f) { // a reset or a jump to a checkpoint: start afresh
            last_[i] = p;
            continue;
        }
        if (along < kStep) continue;
        segments_.push_back({last_[i], p, n, mark, now});
        last_[i] = p;
        changed_ = true;
    }
    while (!segments_.empty() &&
           (segments_.size() > kMostSegments || now - segments_.front().made > lasting)) {
        segments_.pop_front();
        changed_ = true;
    }
    // Fading is slow: a few rebuilds a second show it.
    if (changed_ || (!segments_.empty() && now - rebuilt_ > 0.5)) rebuild(now);
}

void TyreMarks::rebuild(double now) {
    changed_ = false;
    rebuilt_ = now;
    mesh_->vertices.clear();
    mesh_->indices.clear();
    for (const Segment& s : segments_) {
        const glm::vec3 dir = s.to - s.from;
        glm::vec3 side = glm::cross(s.normal, dir);
        const float len = glm::length(side);
        if (len < 1e-5f) continue;
        side *= 0.5f * width / len;
        const float age = float(now - s.made) / lasting;
        glm::vec4 c = s.color;
        c.a *= std::clamp(1.0f - age, 0.0f, 1.0f);
        const unsigned b = unsigned(mesh_->vertices.size());
        // Faces up the ground's normal, counter-clockwise seen from above.
        mesh_->vertices.push_back({s.from - side, s.normal, {0, 0}, c});
        mesh_->vertices.push_back({s.from + side, s.normal, {1, 0}, c});
        mesh_->vertices.push_back({s.to + side, s.normal, {1, 1}, c});
        mesh_->vertices.push_back({s.to - side, s.normal, {0, 1}, c});
        mesh_->indices.insert(mesh_->indices.end(), {b, b + 2, b + 1, b, b + 3, b + 2});
    }
    ++mesh_->version;
    if (drawn_)
        if (auto* r = drawn_->getComponent<eng::MeshRenderer>()) r->setEnabled(!mesh_->indices.empty());
}

} // namespace content
