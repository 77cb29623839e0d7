#pragma once
#include "platform/store/GraphicsQualityChoice.h"

#include <string>

namespace eng {
class Log;
struct RenderSettings;
} // namespace eng

namespace eng::desktop {

// The graphics setting for weak machines, kept in the store as an int under this key.
inline constexpr const char* kGraphicsQualityKey = GraphicsQualityChoice::kKey;

enum class GraphicsQuality : int {
    High = 0,   // full resolution anti-aliased, mirrors, per-pixel sun, sharp shadows, all plants and
                // ground detail (also what an absent key reads as)
    Medium = 1, // three quarters of the resolution, mirrors, softer shadows, fewer plants, one detail layer
    Low = 2,    // half the resolution, no mirrors, sun lit per vertex, coarse shadows, few plants
};
inline constexpr int kGraphicsQualityLevels = GraphicsQualityChoice::kLevels;

// Sets resolution scale, mirrors, per-pixel lights, shadow and reflection sizes, plants, shader detail and
// anti-aliasing. A value out of range is logged and read as High.
void applyGraphicsQuality(RenderSettings& settings, int stored, Log& log);
const char* graphicsQualityName(int quality);

} // namespace eng::desktop
