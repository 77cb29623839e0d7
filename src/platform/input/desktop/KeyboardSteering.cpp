/*
 * Moves a steering value towards a speed-limited target by one time step; the struct stores no
 * current value, so the caller carries it between calls.
 */
#include "platform/input/desktop/KeyboardSteering.h"

#include <algorithm>
#include <cmath>

namespace eng::desktop {

float KeyboardSteering::limitForSpeed(float speed) const {
    float t = std::clamp(std::abs(speed) / fullSpeed, 0.0f, 1.0f);
    // With the defaults, 15 m/s gives t = 0.5 and a limit of 1 - 0.65 * 0.5 = 0.675.
    return 1.0f - (1.0f - lockAtSpeed) * t;
}

float KeyboardSteering::step(float current, float held, float dt, float speed) const {
    float target = std::clamp(held, -1.0f, 1.0f) * limitForSpeed(speed);
    // Turning in means moving away from centre on the side already steered.
    bool turningIn = target != 0.0f && current * target >= 0.0f && std::abs(target) > std::abs(current);
    float rate = turningIn ? turnInPerSecond : returnPerSecond;
    float delta = target - current;
    float stepSize = rate * std::max(dt, 0.0f);
    if (std::abs(delta) <= stepSize) return target;
    return current + (delta > 0.0f ? stepSize : -stepSize);
}

} // namespace eng::desktop
