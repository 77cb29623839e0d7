#pragma once
#include <imgui.h>
#include <string>

namespace eng::desktop {

// The UI's pictures, drawn from shapes since the game ships no image files: "lock", "coin", "wheel",
// "splash", "arrow_left"/"arrow_right"/"arrow_up"/"arrow_down", "pause", "play", "restart", "home",
// "next", "settings", "sound", "music", "star", "car", "video", "cart", "trophy", "close", "check".
// Anything else is a plain tinted card.
void drawSprite(ImDrawList* dl, const std::string& name, ImVec2 min, ImVec2 max, ImU32 color);

} // namespace eng::desktop
