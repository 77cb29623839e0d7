#pragma once

namespace eng {

// The longest real step a frame is given: a window that stalls longer (a drag, a debugger) goes on as
// if this much had passed, and a replay holds no longer step.
inline constexpr float kLongestFrame = 0.25f;

// Game time scales with timeScale; unscaled time is for what lives outside the game (ads, audio, window).
struct Time {
    float timeScale = 1.0f;
    float deltaTime = 0.0f;         // scaled seconds of this frame
    float unscaledDeltaTime = 0.0f; // real seconds of this frame
    double time = 0.0;              // game clock: scaled seconds since start
    double unscaledTime = 0.0;
    float fixedDeltaTime = 0.02f; // one physics step, in game seconds
    long frameCount = 0;
    int maxPhysicsStepsPerFrame = 8; // catch-up cap, so a slow frame cannot spiral
};

} // namespace eng
