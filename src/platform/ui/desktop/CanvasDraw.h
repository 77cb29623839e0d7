#pragma once
#include "platform/ui/Canvas.h"

#include <imgui.h>

namespace eng::desktop {

// Draws a Canvas into the rect [min, max]; `scale` turns reference pixels into window pixels.
void drawCanvas(ImDrawList* dl, const Canvas& canvas, ImVec2 min, ImVec2 max, float scale);

} // namespace eng::desktop
