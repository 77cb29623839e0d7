#pragma once

namespace eng {

inline constexpr float kPi = 3.14159265f;

// The same angle in -pi..pi radians.
inline float wrapAngle(float a) {
    while (a > kPi)
        a -= 2.0f * kPi;
    while (a < -kPi)
        a += 2.0f * kPi;
    return a;
}

} // namespace eng
