#include "platform/ui/desktop/TouchControls.h"
#include "platform/core/Runtime.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/desktop/Sprites.h"
#include "platform/vehicle/VehicleController.h"

#include <algorithm>

namespace eng::desktop {

TouchControls::Rect TouchControls::layout(Control c, glm::vec2 screen) {
    // The smaller ratio keeps the controls' proportions: 2560x1080 gives min(2, 1.5) = 1.5.
    float s = std::min(screen.x / 1280.0f, screen.y / 720.0f);
    // Reference pixels from the nearer bottom corner: centre x, centre y (up from the bottom), w, h.
    struct Spot {
        bool right;
        float x, y, w, h;
    };
    // Indexed by Control, so the rows must follow the enum's order.
    const Spot spots[Count] = {
        {false, 105, 105, 150, 150}, // steer left
        {false, 275, 105, 150, 150}, // steer right
        {true, 275, 100, 130, 160},  // brake
        {true, 110, 120, 130, 200},  // accelerate
    };
    const Spot& p = spots[c];
    // At 1280x720 the accelerator's centre is (1280 - 110, 720 - 120) = (1170, 600).
    glm::vec2 centre(p.right ? screen.x - p.x * s : p.x * s, screen.y - p.y * s);
    glm::vec2 half(p.w * s * 0.5f, p.h * s * 0.5f);
    return {centre - half, centre + half};
}

void TouchControls::update(Runtime& runtime, glm::vec2 screen, bool blocked, bool wanted) {
    screen_ = screen;
    // Only while there is a vehicle to drive: not while it is held still (paused).
    auto* vehicle = runtime.first<VehicleController>();
    auto* body = vehicle ? vehicle->object().getComponent<Rigidbody>() : nullptr;
    visible_ = wanted && !blocked && vehicle && !(body && body->isKinematic());
    std::fill(std::begin(held_), std::end(held_), false);
    axes_ = {};
    if (!visible_) return;
    const Input& in = runtime.services().get<Input>();
    for (int i = 0; i < in.touchCount(); ++i) {
        const Touch& t = in.touch(i);
        if (t.phase == TouchStage::Up || t.phase == TouchStage::Lost) continue;
        for (int c = 0; c < Count; ++c)
            if (layout(Control(c), screen).contains(t.position)) held_[c] = true;
    }
    axes_.steer = float(held_[SteerRight]) - float(held_[SteerLeft]);
    axes_.throttle = held_[Accelerate] ? 1.0f : 0.0f;
    axes_.brake = held_[Brake] ? 1.0f : 0.0f;
}

bool TouchControls::contains(glm::vec2 p) const {
    if (!visible_) return false;
    for (int c = 0; c < Count; ++c)
        if (layout(Control(c), screen_).contains(p)) return true;
    return false;
}

void TouchControls::draw(ImDrawList* dl) const {
    if (!visible_) return;
    // Also in the order of Control.
    const char* icons[Count] = {"arrow_left", "arrow_right", "arrow_down", "arrow_up"};
    for (int c = 0; c < Count; ++c) {
        Rect r = layout(Control(c), screen_);
        ImVec2 a(r.min.x, r.min.y), b(r.max.x, r.max.y);
        float round = (b.x - a.x) * 0.18f;
        bool pedal = c == Brake || c == Accelerate;
        ImU32 fill = held_[c] ? IM_COL32(255, 255, 255, 120) : IM_COL32(20, 20, 20, 90);
        dl->AddRectFilled(a, b, fill, round);
        dl->AddRect(a, b, IM_COL32(255, 255, 255, 150), round, 0, 3.0f);
        if (pedal) {
            // Grip ridges, so the pedals read as pedals.
            for (int k = 1; k <= 3; ++k) {
                // The ridges fall at 71, 80 and 89 percent of the height, below the icon, which
                // ends at 55.
                float y = a.y + (b.y - a.y) * (0.62f + 0.09f * k);
                dl->AddLine({a.x + (b.x - a.x) * 0.2f, y}, {b.x - (b.x - a.x) * 0.2f, y},
                            IM_COL32(255, 255, 255, 110), 2.0f);
            }
            ImVec2 ia(a.x + (b.x - a.x) * 0.2f, a.y + (b.y - a.y) * 0.12f);
            ImVec2 ib(b.x - (b.x - a.x) * 0.2f, a.y + (b.y - a.y) * 0.55f);
            drawSprite(dl, icons[c], ia, ib,
                       c == Accelerate ? IM_COL32(120, 230, 120, 230) : IM_COL32(240, 110, 90, 230));
        } else {
            float m = (b.x - a.x) * 0.22f;
            drawSprite(dl, icons[c], {a.x + m, a.y + m}, {b.x - m, b.y - m}, IM_COL32(255, 255, 255, 220));
        }
    }
}

} // namespace eng::desktop
