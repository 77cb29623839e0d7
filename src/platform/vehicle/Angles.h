#pragma once
#include <cmath>

namespace eng {

inline constexpr float kPi = 3.14159265f;

// The same angle in -pi..pi radians; 0 for an angle that is no number or infinite. Near the range it
// steps by whole turns as it always has (replays rely on the same bits); far from it, where adding a
// turn to a float changes nothing, it takes the remainder at once, so it returns for any input.
inline float wrapAngle(float a) {
    if (!std::isfinite(a)) return 0.0f;
    if (std::fabs(a) > 64.0f * kPi) a = std::remainder(a, 2.0f * kPi);
    while (a > kPi)
        a -= 2.0f * kPi;
    while (a < -kPi)
        a += 2.0f * kPi;
    return a;
}

} // namespace eng
