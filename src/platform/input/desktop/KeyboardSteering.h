#pragma once

namespace eng::desktop {

// Digital steering (keys, on-screen buttons) made gentle: the wheel turns in over a moment rather
// than snapping to full lock, returns faster than it turns in, and the lock narrows with speed so a
// tap at 25 m/s is a lane change, not a spin.
struct KeyboardSteering {
    float turnInPerSecond = 2.6f; // towards the held direction
    float returnPerSecond = 6.0f; // back to centre, or across it
    float lockAtSpeed = 0.35f;    // share of full lock left at `fullSpeed` and above
    float fullSpeed = 30.0f;      // m/s

    // Largest steering allowed at `speed` (m/s, either direction): 1 at a standstill.
    float limitForSpeed(float speed) const;
    // The next steering value from `current` with `held` (-1 left, 0 none, 1 right) after `dt` seconds.
    float step(float current, float held, float dt, float speed) const;
};

} // namespace eng::desktop
