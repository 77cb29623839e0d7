#include "platform/render/desktop/DustParticles.h"
#include "platform/core/Runtime.h"
#include "platform/render/ParticleSystem.h"

#include <algorithm>

namespace eng::desktop {

float DustParticles::random(Emitter& e) {
    e.seed = e.seed * 1664525u + 1013904223u;
    // With a 32-bit seed, the top 24 bits fit a float exactly and the result lies in [0, 1).
    return float(e.seed >> 8) / float(1u << 24);
}

std::size_t DustParticles::particleCount() const {
    std::size_t n = 0;
    for (auto& [id, e] : emitters_)
        n += e.particles.size();
    return n;
}

void DustParticles::update(Runtime& runtime, float dt) {
    for (ParticleSystem* ps : runtime.all<ParticleSystem>()) {
        auto [it, made] = emitters_.try_emplace(ps->instanceId());
        Emitter& e = it->second;
        if (made) {
            e.life = ps->life();
            e.seed = std::uint32_t(ps->instanceId()) * 2654435761u + 1u;
        }
        e.layer = ps->object().layer;
        e.color = ps->color;
        e.gravity = ps->gravity;
        if (!ps->enabled() || !ps->isPlaying() || dt <= 0.0f) continue;
        e.emitDebt += ps->emissionRate * dt;
        glm::vec3 origin = ps->transform().position();
        while (e.emitDebt >= 1.0f) {
            e.emitDebt -= 1.0f;
            if (e.particles.size() >= kMaxPerSystem) continue;
            float a = random(e) * 6.2831853f, r = random(e) * 0.35f;
            glm::vec3 offset(std::cos(a) * r, random(e) * 0.1f, std::sin(a) * r);
            glm::vec3 vel(std::cos(a) * (0.4f + random(e)) * ps->scatter,
                          (0.5f + random(e) * 0.9f) * ps->rise,
                          std::sin(a) * (0.4f + random(e)) * ps->scatter);
            float life = ps->lifetime * (0.7f + 0.6f * random(e));
            e.particles.push_back({origin + offset, vel + ps->push, 0.0f, std::max(life, 0.05f),
                                   ps->size * (0.7f + 0.6f * random(e))});
        }
    }
    for (auto it = emitters_.begin(); it != emitters_.end();) {
        Emitter& e = it->second;
        for (Particle& p : e.particles) {
            p.age += dt;
            p.position += p.velocity * dt;
            p.velocity *= std::max(0.0f, 1.0f - 1.5f * dt); // air drag
            p.velocity.y -= e.gravity * dt;
        }
        std::erase_if(e.particles, [](const Particle& p) { return p.age >= p.lifetime; });
        // A destroyed system's dust may finish its flight; then the emitter goes.
        if (!e.life->alive && e.particles.empty())
            it = emitters_.erase(it);
        else
            ++it;
    }
}

} // namespace eng::desktop
