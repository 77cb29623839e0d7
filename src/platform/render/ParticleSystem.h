#pragma once
#include "platform/core/Component.h"

#include <glm/glm.hpp>

namespace eng {

// Emits simple particles (dust) while playing; the desktop renderer draws them.
class ParticleSystem : public Component {
  public:
    float emissionRate = 30.0f; // per second
    float lifetime = 1.2f;
    glm::vec4 color{0.55f, 0.45f, 0.33f, 0.6f};
    float size = 0.6f;
    // How each particle leaves: a push the system gives it (world units a second), a random scatter
    // around that, how fast it rises, and how hard it falls back. Dust drifts up; clods and spray fly.
    glm::vec3 push{0.0f};
    float scatter = 1.0f;
    float rise = 1.0f;
    float gravity = 0.3f;

    void play() {
        if (!playing_) ++playStarts_;
        playing_ = true;
    }
    void stop() { playing_ = false; }
    bool isPlaying() const { return playing_; }
    int playStarts() const { return playStarts_; }

  private:
    bool playing_ = false;
    int playStarts_ = 0;
};

} // namespace eng
