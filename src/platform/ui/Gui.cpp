/*
 * Records each button as it is drawn and answers from the pending presses, matched by label.
 */
#include "platform/ui/Gui.h"

#include <algorithm>

namespace eng {

bool Gui::button(const GuiRect& rect, const std::string& label) {
    drawn_.push_back({rect, label});
    // Erasing uses up the press, so it is reported once.
    return pressed_.erase(label) > 0;
}

bool Gui::wasDrawn(const std::string& label) const {
    return std::any_of(drawn_.begin(), drawn_.end(), [&](const Drawn& d) { return d.label == label; });
}

} // namespace eng
