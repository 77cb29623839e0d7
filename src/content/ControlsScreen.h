#pragma once
#include "platform/ui/Ui.h"

namespace eng {
class Scene;
class SceneObject;
} // namespace eng

namespace content {

// A "Controls" button at `r` in a settings box, and the screen it opens over the whole window: the
// drive's actions and the menus' with their two keys and two gamepad controls each, the steering's
// sensitivity, the sticks' dead zone, "Reset to defaults" and Back.
void controlsSettings(eng::Scene& s, eng::SceneObject& settings, eng::UiRect r);

} // namespace content
