#pragma once
#include "platform/core/Ref.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <vector>

namespace eng {
class Runtime;
class ParticleSystem;
} // namespace eng

namespace eng::desktop {

// The particles of every ParticleSystem (dust, grit, clods, spray), simulated here since the engine keeps
// only the settings and the playing flag. Dust lives in the game world, so it runs on scaled time: frozen
// while the game is paused, slowed with it. A stopped system emits no more; what is in the air fades out.
class DustParticles {
  public:
    struct Particle {
        glm::vec3 position;
        glm::vec3 velocity;
        float age;
        float lifetime;
        float size;
    };
    struct Emitter {
        Life life; // of the ParticleSystem
        int layer = 0;
        glm::vec4 color{1.0f};
        float gravity = 0.3f;
        float emitDebt = 0.0f;
        std::uint32_t seed = 1;
        std::vector<Particle> particles;
    };

    void update(Runtime& runtime, float dt);
    const std::map<int, Emitter>& emitters() const { return emitters_; }
    std::size_t particleCount() const;

    static constexpr std::size_t kMaxPerSystem = 400;

  private:
    float random(Emitter& e); // 0..1, per emitter so systems do not disturb each other
    std::map<int, Emitter> emitters_;
};

} // namespace eng::desktop
