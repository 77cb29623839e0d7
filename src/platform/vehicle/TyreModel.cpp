#include "platform/vehicle/TyreModel.h"

#include <algorithm>
#include <cmath>

namespace eng {

float slipCurve(const TyreDef& tyre, float slip) {
    float x = std::max(slip, 0.0f);
    // A parabola up to the peak (its slope at the top is zero, so the force holds steady there), then
    // an exponential fall to the sliding share.
    if (x <= 1.0f) return x * (2.0f - x);
    float past = x - 1.0f;
    return tyre.slideShare + (1.0f - tyre.slideShare) * std::exp(-tyre.fallOff * past * past * 2.0f);
}

TyreForce tyreForce(const TyreDef& tyre, float slipRatio, float slipAngle, float load, float grip) {
    TyreForce out;
    if (load <= 0.0f || grip <= 0.0f) return out;
    float sx = slipRatio / std::max(tyre.peakSlipRatio, 1e-3f);
    float sy = std::tan(std::clamp(slipAngle, -1.5f, 1.5f)) / std::tan(std::max(tyre.peakSlipAngle, 1e-3f));
    float s = std::sqrt(sx * sx + sy * sy);
    out.slip = s;
    if (s < 1e-6f) return out;
    float f = slipCurve(tyre, s) * grip * load / s;
    out.longitudinal = f * sx * tyre.longitudinalShare;
    out.lateral = -f * sy;
    return out;
}

} // namespace eng
