#pragma once
#include "platform/input/Input.h"

#include <glm/glm.hpp>
#include <imgui.h>

namespace eng {
class Runtime;
}

namespace eng::desktop {

// On-screen driving controls for touch (and the mouse): steer left and steer right at the bottom
// left, brake and accelerate pedals at the bottom right. Shown while a vehicle scene runs; any
// number of fingers may hold them at once.
class TouchControls {
  public:
    enum Control { SteerLeft, SteerRight, Brake, Accelerate, Count };

    // The setting that shows them even before a finger has touched the screen (int, non-zero = show).
    static constexpr const char* kSettingKey = "TouchControls";

    // `screen` in window pixels; `blocked` hides them (an ad covers the screen); `wanted` is false
    // until a real finger has touched the screen (the mouse does not count) or the setting is on, so
    // keyboard and gamepad players never have them over the scene.
    void update(Runtime& runtime, glm::vec2 screen, bool blocked, bool wanted = true);
    bool visible() const { return visible_; }
    const VehicleAxes& axes() const { return axes_; }
    bool held(Control c) const { return held_[c]; }
    bool contains(glm::vec2 p) const;
    void draw(ImDrawList* dl) const;

    struct Rect {
        glm::vec2 min, max;
        bool contains(glm::vec2 p) const {
            return p.x >= min.x && p.y >= min.y && p.x <= max.x && p.y <= max.y;
        }
    };
    // Where control `c` sits on a screen of this size.
    static Rect layout(Control c, glm::vec2 screen);

  private:
    bool visible_ = false;
    bool held_[Count] = {};
    VehicleAxes axes_;
    glm::vec2 screen_{1280, 720};
};

} // namespace eng::desktop
