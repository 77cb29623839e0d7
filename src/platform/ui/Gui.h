#pragma once
#include <glm/glm.hpp>
#include <set>
#include <string>
#include <vector>

namespace eng {

struct GuiRect {
    float x = 0, y = 0, w = 0, h = 0; // from the top-left corner of the screen
};

// The immediate-mode interface components draw in onUi. This model records what was drawn and
// lets tests press buttons by label; the desktop front end draws the same calls.
class Gui {
  public:
    virtual ~Gui() = default;

    // True on the frame the button is pressed.
    virtual bool button(const GuiRect& rect, const std::string& label);

    // The UI frame around the onUi pass; the desktop front end draws and shows it.
    virtual void beginFrame() { drawn_.clear(); }
    virtual void endFrame() {}
    struct Drawn {
        GuiRect rect;
        std::string label;
    };
    const std::vector<Drawn>& drawn() const { return drawn_; }
    bool wasDrawn(const std::string& label) const;
    // The next draw of a button with this label reports a press.
    void press(const std::string& label) { pressed_.insert(label); }

  protected:
    std::vector<Drawn> drawn_;
    std::set<std::string> pressed_;
};

} // namespace eng
