#pragma once
#include "platform/ui/Ui.h"

#include <glm/glm.hpp>
#include <vector>

namespace eng {

// A drawing in a UI rect: a coarse picture of coloured cells under lines, dots and pointed markers.
// Coordinates are 0..1 across the rect (x to the right, y down). The front end draws it as it is
// each frame, so the owner simply changes the shapes.
class Canvas : public UiElement {
  public:
    int cellsWide = 0, cellsHigh = 0;
    std::vector<glm::vec4> cells; // row by row from the top, cellsWide * cellsHigh

    struct Line {
        std::vector<glm::vec2> points;
        glm::vec4 color{1.0f};
        float width = 2.0f; // reference pixels
        bool closed = false;
    };
    struct Dot {
        glm::vec2 at;
        float radius = 4.0f; // reference pixels
        glm::vec4 color{1.0f};
    };
    // A triangle pointing along `heading` (radians, 0 = up the picture, clockwise).
    struct Marker {
        glm::vec2 at;
        float heading = 0.0f;
        float size = 8.0f; // reference pixels from the centre to the tip
        glm::vec4 color{1.0f};
    };
    std::vector<Line> lines;
    std::vector<Dot> dots;
    std::vector<Marker> markers;
};

} // namespace eng
