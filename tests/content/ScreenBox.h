#pragma once
// Where the front end draws a UI element on the 1280x720 reference screen, for layout checks.
#include "platform/ui/Ui.h"

#include <glm/glm.hpp>

namespace uitest {

struct Box {
    float left, top, right, bottom;
};

// Centred on anchor + offset.
inline Box screenBox(const eng::UiElement& e) {
    const glm::vec2 centre = e.rect.anchor * glm::vec2(1280, 720) + e.rect.offset;
    const glm::vec2 half = e.rect.size * 0.5f;
    return {centre.x - half.x, centre.y - half.y, centre.x + half.x, centre.y + half.y};
}

inline bool overlap(const Box& a, const Box& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

inline bool inside(const Box& a, const Box& frame) {
    return a.left >= frame.left && a.top >= frame.top && a.right <= frame.right && a.bottom <= frame.bottom;
}

} // namespace uitest
