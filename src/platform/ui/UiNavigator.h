#pragma once
#include "platform/core/Ref.h"
#include "platform/input/Input.h"

#include <set>
#include <vector>

namespace eng {

class Runtime;
class UiElement;

// Keyboard and gamepad play of the on-screen controls. The arrows (or the D-pad) move a focus over
// the buttons, fields and sliders of the screen, Enter (A, or Start) presses the focused button or
// starts typing into the focused field, Left and Right move a focused slider, and Escape (B) presses
// the screen's back button; Start presses a back button that pauses or resumes. The screen is what a
// finger could reach: active, interactable controls whose centre no visible panel or control drawn
// after them covers, and only those of a dialog (a modal panel) while one shows. An arrow moves to
// the nearest control that way, in the focus's row or column first; closing a dialog or a screen
// gives the focus back to the control that opened it. The focus shows from the first key on and hides at the
// first touch or click. While an ad covers the screen, Enter or Escape closes it.
class UiNavigator {
  public:
    bool enabled = true; // off where the keys mean something else (the replay viewer)

    // Once a frame, before the components' frame: acts on the keys newly down since the last call.
    void update(Runtime& runtime, Input& input);

    UiElement* focused() const; // null while the focused control is gone
    bool visible() const { return visible_ && focused(); }

    struct Item {
        UiElement* element;
        float x, y;         // centre on the 1280x720 reference screen
        float w = 0, h = 0; // size there
    };
    // The controls of the screen in draw order.
    static std::vector<Item> screen(Runtime& runtime);

  private:
    void move(const std::vector<Item>& items, float dx, float dy);
    void focusOn(UiElement* e);
    UiElement* focusAfterChange(const std::vector<Item>& items, UiElement* first);

    std::set<Key> held_;
    Ref<UiElement> focus_;
    // The controls that had the focus when the screen changed under it, latest last: the one that
    // opened a dialog or a screen gets the focus back when it shows again.
    std::vector<Ref<UiElement>> openers_;
    bool visible_ = false;
};

} // namespace eng
