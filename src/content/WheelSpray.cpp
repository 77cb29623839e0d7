#include "content/WheelSpray.h"
#include "content/Surfaces.h"
#include "content/VehicleMud.h"
#include "platform/core/Runtime.h"
#include "platform/core/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Renderer.h"

#include <algorithm>

namespace content {

SprayLook dustOf(Surface s) {
    switch (s) {
    case Surface::Grass:
        return {{0.72f, 0.68f, 0.54f, 0.45f}, 0.6f, 22.0f, 0.9f, 0.7f, 0.4f};
    case Surface::Mud:
        return {{0.30f, 0.23f, 0.15f, 0.55f}, 0.35f, 16.0f, 0.7f, 0.8f, 3.0f};
    case Surface::Rock:
        return {{0.55f, 0.54f, 0.52f, 0.7f}, 0.22f, 40.0f, 0.8f, 1.6f, 6.0f};
    case Surface::Snow:
        return {{0.95f, 0.96f, 1.0f, 0.75f}, 0.55f, 40.0f, 1.0f, 1.2f, 0.8f};
    case Surface::Road:
        break;
    }
    return {{0.62f, 0.52f, 0.38f, 0.6f}, 0.65f, 32.0f, 1.3f, 1.0f, 0.3f};
}

void WheelSpray::wade() {
    wadingUntil_ = time().time + 0.15;
}

bool WheelSpray::wading() const {
    return lakes_ > 0 || time().time <= wadingUntil_;
}

void WheelSpray::onStart() {
    if (!surfaceAt) surfaceAt = surfaceReader(runtime());
}

void WheelSpray::onTriggerEnter(eng::Collider& other) {
    if (other.object().tag == "water") ++lakes_;
}

void WheelSpray::onTriggerExit(eng::Collider& other) {
    if (other.object().tag == "water") lakes_ = std::max(0, lakes_ - 1);
}

void WheelSpray::onFrame() {
    const glm::vec3 at = transform().position();
    const float dt = time().deltaTime;
    const float speed = started_ && dt > 0.0f ? glm::length(at - last_) / dt : 0.0f;
    last_ = at;
    started_ = true;
    if (lakes_ > 0)
        if (auto* mud = object().getComponent<VehicleMud>()) mud->wade();
    if (!runtime().services().get<eng::RenderSettings>().seen) return; // what flies is for the eye
    const bool inWater = wading();
    const glm::vec3 back = -transform().forward();
    for (std::size_t i = 0; i < wheels.size(); ++i) {
        eng::WheelProbe* w = wheels[i].get();
        if (!w) continue;
        const Surface ground = surfaceAt ? surfaceAt(w->transform().position()) : Surface::Road;
        if (i < dust.size())
            if (eng::ParticleSystem* d = dust[i].get()) {
                const SprayLook look = dustOf(ground);
                d->color = look.color;
                d->size = look.size;
                d->emissionRate = inWater ? 0.0f : look.rate;
                d->lifetime = look.lifetime;
                d->rise = look.rise;
                d->gravity = look.gravity;
            }
        if (i < clods.size())
            if (eng::ParticleSystem* c = clods[i].get()) {
                // Clods come off a tyre turning on mud, thrown back at the speed its tread moves.
                const float tread = std::abs(w->spinSpeed() * w->radius);
                const bool fling = !inWater && w->isGrounded() && ground == Surface::Mud && tread > 2.0f;
                if (fling) {
                    c->push = back * std::min(tread * 0.35f, 6.0f) + glm::vec3(0, 1.5f + tread * 0.12f, 0);
                    c->emissionRate = std::min(10.0f + tread * 4.0f, 60.0f);
                    c->play();
                } else {
                    c->stop();
                }
            }
    }
    if (eng::ParticleSystem* s = spray.get()) {
        if (inWater && speed > 1.0f) {
            s->emissionRate = std::min(20.0f + speed * 12.0f, 150.0f);
            s->push =
                back * std::min(speed * 0.2f, 3.0f) + glm::vec3(0, 1.5f + std::min(speed * 0.25f, 3.0f), 0);
            s->play();
        } else {
            s->stop();
        }
    }
}

void wadeThrough(eng::SceneObject& vehicle) {
    if (auto* mud = vehicle.getComponent<VehicleMud>()) mud->wade();
    if (auto* spray = vehicle.getComponent<WheelSpray>()) spray->wade();
}

} // namespace content
