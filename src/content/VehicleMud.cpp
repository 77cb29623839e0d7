#include "content/VehicleMud.h"
#include "content/Track.h"
#include "platform/core/Runtime.h"
#include "platform/core/Scene.h"
#include "platform/physics/HeightfieldCollider.h"

#include <algorithm>

namespace content {

void VehicleMud::onStart() {
    if (mudPerMetre) return;
    // The driving scenes' terrain keeps its surface map as the collider's materials, one per Surface.
    eng::HeightfieldCollider* ground = nullptr;
    for (eng::HeightfieldCollider* h : runtime().all<eng::HeightfieldCollider>())
        if (h->valid() && !h->materialIndex.empty()) ground = h;
    if (!ground) return;
    eng::Ref<eng::HeightfieldCollider> g = ground;
    mudPerMetre = [g](glm::vec3 p) {
        if (!g) return 0.0f;
        const glm::vec3 o = g->transform().position();
        const float cx = (p.x - o.x) / g->size.x * float(g->columns - 1),
                    cz = (p.z - o.z) / g->size.y * float(g->rows - 1);
        const int i = std::clamp(int(cx + 0.5f), 0, g->columns - 1),
                  j = std::clamp(int(cz + 0.5f), 0, g->rows - 1);
        switch (Surface(g->materialIndex[std::size_t(j) * g->columns + i])) {
        case Surface::Mud:
            return 0.02f;
        case Surface::Grass:
            return 0.003f;
        default:
            return 0.0f;
        }
    };
}

void VehicleMud::onFrame() {
    const glm::vec3 at = transform().position();
    // A reset or a jump to a checkpoint is no drive through the ground.
    const float moved = started_ ? glm::length(at - last_) : 0.0f;
    last_ = at;
    started_ = true;
    if (moved <= 0.0f || moved > 20.0f || !mudPerMetre || wheels.empty()) return;
    float soil = 0.0f;
    for (const auto& w : wheels)
        if (w) soil += mudPerMetre(w->transform().position());
    soil /= float(wheels.size());
    const float before = amount_;
    amount_ = std::clamp(amount_ + moved * (soil > 0.0f ? soil : -cleanPerMetre), 0.0f, 1.0f);
    if (amount_ != before)
        for (const eng::MaterialPtr& m : soiled)
            if (m) m->mud = amount_;
}

} // namespace content
