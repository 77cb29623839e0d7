#pragma once
#include "platform/core/Component.h"

#include <functional>
#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

// Where a UI element sits: an anchor on the screen (0..1, top-left origin) plus an offset and size
// in pixels of a 1280x720 reference screen, scaled with the window.
struct UiRect {
    glm::vec2 anchor{0.5f, 0.5f};
    glm::vec2 offset{0.0f};
    glm::vec2 size{200.0f, 60.0f};
};

// Base of the UI models: a panel, text, image, slider or button on a scene object. Panels are plain
// objects switched on and off; the desktop front end draws every active element in scene order.
class UiElement : public Component {
  public:
    UiRect rect;
    glm::vec4 color{1.0f};
    int order = 0; // draw order among siblings
};

class Panel : public UiElement {
  public:
    // A dialog: while it shows, nothing drawn before it takes a touch or the keys' focus.
    bool modal = false;
};

// Sibling objects are drawn, and walked for the focus, by the lowest order of their live elements
// (0 without any); the sort is stable, so equals keep their scene order.
void sortBySiblingOrder(std::vector<SceneObject*>& siblings);

// Every live, enabled element on an active branch, in the order the front end draws them: depth first
// from the scenes' roots in the order they were made (the kept objects' last), siblings sorted as
// above. Only the branches that hold UI are walked, so a level's scenery costs nothing.
void forEachDrawnElement(Runtime& runtime, const std::function<void(UiElement&)>& f);

enum class TextAlign { Left, Center, Right };

class Text : public UiElement {
  public:
    std::string text;
    float fontSize = 24.0f;
    TextAlign align = TextAlign::Center;
};

class Image : public UiElement {
  public:
    std::string sprite; // a named picture the front end synthesises ("lock", "splash", "coin", ...)
};

class Slider : public UiElement {
  public:
    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool interactable = true;
    std::function<void(float)> onValueChanged;

    float value() const { return value_; }
    void setValue(float v); // clamped; calls onValueChanged when it changes

  private:
    float value_ = 0.0f;
};

class Button : public UiElement {
  public:
    std::string label;     // drawn when the button has no Text child
    std::string operation; // the bound operation's name, for logs and reports
    bool interactable = true;
    std::function<void()> onClick;
    // For the keys: Escape (the gamepad's B) presses the screen's back button; the gamepad's Start
    // also presses one that pauses or resumes; a button that is not navigable takes no focus (it sits
    // over a live drive, where the arrows steer).
    bool back = false;
    bool pauses = false;
    bool navigable = true;
    // The drive's pause button: a gamepad unplugged mid-drive presses it, so the game waits.
    bool pausesWhenPadLeaves = false;

    // Runs the bound operation; an exception is logged and the game goes on.
    void press();
};

// A one-line field the player types into. Keys reach the field that has the focus (a click on it, or
// focus() from code): printable ASCII is appended up to maxLength, '\b' erases the last character and
// '\n' submits. Anything else is dropped.
class TextField : public UiElement {
  public:
    std::string text;
    std::string placeholder; // shown dimmed while the text is empty
    float fontSize = 24.0f;
    std::size_t maxLength = 64;
    bool interactable = true;
    std::function<void(const std::string&)> onChanged;
    std::function<void(const std::string&)> onSubmit;

    bool focused() const { return focused_; }
    // Takes the keyboard from any other field.
    void focus();
    void blur() { focused_ = false; }
    void setText(std::string value); // cut to maxLength; calls onChanged when it changes
    void type(std::string_view keys);

    void onDisable() override { focused_ = false; }

  private:
    bool focused_ = false;
};

// Presses the active, interactable button on the object with this name; false when there is none.
bool pressButton(Runtime& runtime, const std::string& objectName);
// The active field that has the keyboard, or null.
TextField* focusedField(Runtime& runtime);

} // namespace eng
