#pragma once
// A player with only a keyboard or a gamepad: taps keys, and finds a control with the arrows by
// looking where it is on the screen, as a player would.
#include "platform/engine/Engine.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiNavigator.h"

#include <cmath>
#include <string>

struct KeyPlayer {
    eng::Engine& engine;

    void frame() { engine.frame(1.0f / 60.0f); }
    void tap(eng::Key k) {
        engine.input().setKey(k, true);
        frame();
        engine.input().setKey(k, false);
        frame();
    }
    // Game seconds go by; a shown ad is closed with Escape, as its Close button.
    void through(double seconds) {
        for (double t = 0; t < seconds; t += 0.1) {
            engine.runGameSeconds(0.1);
            if (engine.ads().shownAd()) tap(eng::Key::Escape);
        }
    }
    std::string focus() const {
        eng::UiElement* e = engine.navigator().focused();
        return e && engine.navigator().visible() ? e->object().name : "";
    }
    // Arrows towards the control with this name until it has the focus; false when it cannot be reached.
    bool reach(const std::string& name) {
        if (focus().empty()) tap(eng::Key::Down); // the first key shows the focus
        for (int i = 0; i < 40 && focus() != name; ++i) {
            const auto items = eng::UiNavigator::screen(engine);
            const eng::UiNavigator::Item *from = nullptr, *to = nullptr;
            for (const auto& it : items) {
                if (it.element == engine.navigator().focused()) from = &it;
                if (it.element->object().name == name) to = &it;
            }
            if (!from || !to) return false;
            const float dx = to->x - from->x, dy = to->y - from->y;
            // Row by row, as the arrows read a screen: Left and Right keep to the focus's row.
            const bool across = std::abs(dy) < 30.0f || (std::abs(dx) > std::abs(dy) && std::abs(dy) < 60.0f);
            const std::string before = focus();
            tap(across ? (dx > 0 ? eng::Key::Right : eng::Key::Left)
                       : (dy > 0 ? eng::Key::Down : eng::Key::Up));
            // Nothing that way: the other axis.
            if (focus() == before && dx != 0 && dy != 0)
                tap(across ? (dy > 0 ? eng::Key::Down : eng::Key::Up)
                           : (dx > 0 ? eng::Key::Right : eng::Key::Left));
        }
        return focus() == name;
    }
    bool press(const std::string& name) {
        if (!reach(name)) return false;
        tap(eng::Key::Enter);
        return true;
    }
};
