#pragma once
#include "platform/ui/Ui.h"

namespace eng {
class Scene;
class SceneObject;
} // namespace eng

namespace content {

// A "Display" button at `r` in a settings box, and the screen it opens over the box: a row for each
// display choice (window or fullscreen, the size, vsync, the frame cap, the render scale) and Back.
void displaySettings(eng::Scene& s, eng::SceneObject& settings, eng::UiRect r, eng::UiRect box);

} // namespace content
