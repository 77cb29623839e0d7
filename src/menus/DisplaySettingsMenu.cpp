#include "menus/DisplaySettingsMenu.h"
#include "platform/engine/Engine.h"

template <class Change> void DisplaySettingsMenu::change(Change c) {
    eng::DisplayChoice choice = eng::DisplayChoice::load(prefs());
    c(choice);
    choice.save(prefs());
    if (auto* display = services().find<eng::DisplayControl>()) display->applyDisplay(choice);
    show(choice);
}

void DisplaySettingsMenu::NextMode() {
    change([](eng::DisplayChoice& c) { c.fullscreen = !c.fullscreen; });
}

void DisplaySettingsMenu::NextSize() {
    change([](eng::DisplayChoice& c) { c.nextSize(); });
}

void DisplaySettingsMenu::NextVsync() {
    change([](eng::DisplayChoice& c) { c.vsync = !c.vsync; });
}

void DisplaySettingsMenu::NextFrameCap() {
    change([](eng::DisplayChoice& c) { c.nextFrameCap(); });
}

void DisplaySettingsMenu::NextRenderScale() {
    change([](eng::DisplayChoice& c) { c.nextRenderScale(); });
}

void DisplaySettingsMenu::onStart() {
    show(eng::DisplayChoice::load(prefs(), &log()));
}

void DisplaySettingsMenu::show(const eng::DisplayChoice& c) {
    if (modeLabel) modeLabel->text = c.fullscreen ? "Display: Fullscreen" : "Display: Window";
    if (sizeLabel) sizeLabel->text = "Window size: " + c.sizeName();
    if (vsyncLabel) vsyncLabel->text = c.vsync ? "Vsync: On" : "Vsync: Off";
    if (capLabel) capLabel->text = "Frame cap: " + c.frameCapName();
    if (scaleLabel) scaleLabel->text = "Render scale: " + c.renderScaleName();
}
