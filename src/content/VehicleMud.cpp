#include "content/VehicleMud.h"
#include "content/Surfaces.h"
#include "content/Track.h"
#include "platform/core/Runtime.h"
#include "platform/core/Scene.h"

#include <algorithm>

namespace content {

void VehicleMud::onStart() {
    if (mudPerMetre) return;
    auto surfaceAt = surfaceReader(runtime());
    if (!surfaceAt) return;
    mudPerMetre = [surfaceAt](glm::vec3 p) {
        switch (surfaceAt(p)) {
        case Surface::Mud:
            return 0.02f;
        case Surface::Grass:
            return 0.003f;
        default:
            return 0.0f;
        }
    };
}

void VehicleMud::wade() {
    wadingUntil_ = time().time + 0.15;
}

bool VehicleMud::wading() const {
    return time().time <= wadingUntil_;
}

void VehicleMud::onFrame() {
    const glm::vec3 at = transform().position();
    // A reset or a jump to a checkpoint is no drive through the ground.
    const float moved = started_ ? glm::length(at - last_) : 0.0f;
    last_ = at;
    started_ = true;
    const float before = amount_;
    if (wading()) {
        // Water takes it off: driving through it fast, standing in it slowly.
        if (moved <= 20.0f) amount_ -= moved * washPerMetre + time().deltaTime * washPerSecond;
    } else {
        if (moved <= 0.0f || moved > 20.0f || !mudPerMetre || wheels.empty()) return;
        float soil = 0.0f;
        for (const auto& w : wheels)
            if (w) soil += mudPerMetre(w->transform().position());
        soil /= float(wheels.size());
        amount_ += moved * (soil > 0.0f ? soil : -cleanPerMetre);
    }
    amount_ = std::clamp(amount_, 0.0f, 1.0f);
    if (amount_ != before)
        for (const eng::MaterialPtr& m : soiled)
            if (m) m->mud = amount_;
}

} // namespace content
