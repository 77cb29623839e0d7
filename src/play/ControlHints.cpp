#include "play/ControlHints.h"
#include "platform/engine/Engine.h"
#include "platform/render/Renderer.h"

namespace {

// The first of an action's controls on a device, as the player reads it; "" for none.
std::string firstOf(const eng::ControlBindings& b, eng::Device d, eng::Action a) {
    for (const std::string& c : b.of(d, a))
        if (!c.empty()) return eng::ControlBindings::shownName(d, c);
    return "";
}

} // namespace

std::array<std::string, ControlHints::kLines> ControlHints::lines(const eng::ControlBindings& b) {
    const struct {
        eng::Action action;
        const char* what;
    } hints[kLines] = {{eng::Action::BackOnRoute, "back on the route"},
                       {eng::Action::Camera, "camera view"},
                       {eng::Action::LookBack, "look back"},
                       {eng::Action::Pause, "pause"}};
    std::array<std::string, kLines> out;
    for (int i = 0; i < kLines; ++i) {
        std::string keys = firstOf(b, eng::Device::Keyboard, hints[i].action);
        const std::string pad = firstOf(b, eng::Device::Gamepad, hints[i].action);
        if (!pad.empty()) keys += (keys.empty() ? "" : " / ") + pad;
        if (!keys.empty()) out[std::size_t(i)] = keys + ": " + hints[i].what; // none bound: no line
    }
    return out;
}

void ControlHints::onFrame() {
    // A display alone: where no frame is drawn nobody reads it.
    if (const eng::RenderSettings* drawn = services().find<eng::RenderSettings>(); drawn && !drawn->seen) {
        setEnabled(false);
        return;
    }
    const auto shown = lines(engine().input().bindings());
    for (int i = 0; i < kLines; ++i)
        if (texts[std::size_t(i)]) texts[std::size_t(i)]->text = shown[std::size_t(i)];
}
