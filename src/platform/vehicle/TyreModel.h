#pragma once

namespace eng {

// How a tyre turns slip into force. Slip is measured two ways: the slip ratio (how much faster the
// tread moves than the ground under it, as a share of the road speed: +1 spinning twice as fast, -1
// locked) and the slip angle (between where the wheel points and where its contact patch goes). Each
// rises to a peak of grip and falls beyond it; together they share one grip (a friction ellipse), so
// braking or throttle takes from cornering.
struct TyreDef {
    float peakSlipAngle = 0.14f;     // rad (8°) where the cornering force peaks
    float peakSlipRatio = 0.11f;     // where the driving and braking force peaks
    float slideShare = 0.82f;        // of the peak force left when sliding far past the peak
    float fallOff = 0.9f;            // how quickly the force falls past the peak, per peak of slip
    float longitudinalShare = 1.05f; // peak driving and braking grip, as a share of the cornering grip
    float gripShare = 1.0f;          // of the vehicle's grip (its road friction) this tyre has
    float loadSensitivity = 0.12f;   // grip lost per share of extra load over the tyre's static load
    float inertia = 1.6f;            // kg·m² of the wheel and everything turning with it
    float crawlSpeed = 3.0f;         // m/s: below it, slip is measured against this speed
    float loadLag = 0.04f;           // s: how quickly the grip follows the load on the tyre
};

// A rear tyre like `front`, a little less sure: it peaks at a smaller slip angle with a little less
// grip, and slides on less past the peak.
inline TyreDef rearTyreOf(TyreDef front) {
    front.peakSlipAngle *= 0.8f;
    front.gripShare *= 0.9f;
    front.slideShare -= 0.1f;
    return front;
}

// The share of the peak force at a normalised slip (slip / peak slip, not negative): rises from 0 to
// 1 at 1 with a smooth top, then falls towards `slideShare`.
float slipCurve(const TyreDef& tyre, float slip);

struct TyreForce {
    float longitudinal = 0.0f; // N along the wheel's heading
    float lateral = 0.0f;      // N along its axle, to the right
    float slip = 0.0f;         // combined slip over the peak: past 1 the tyre slides
};

// The force of one tyre on the ground under `load` N with a peak friction `grip` (tyre times
// surface), at a slip ratio and a slip angle (rad, positive when the patch moves to the right).
TyreForce tyreForce(const TyreDef& tyre, float slipRatio, float slipAngle, float load, float grip);

} // namespace eng
