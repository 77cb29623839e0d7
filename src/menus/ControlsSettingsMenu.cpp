#include "menus/ControlsSettingsMenu.h"
#include "platform/engine/Engine.h"

#include <cmath>

namespace {

constexpr glm::vec4 kPlain{1, 1, 1, 1}, kConflict{1.0f, 0.35f, 0.3f, 1}, kWaiting{1.0f, 0.85f, 0.3f, 1};

std::string percent(float v) {
    return std::to_string(int(std::lround(v * 100.0f))) + "%";
}

} // namespace

void ControlsSettingsMenu::Rebind(int i) {
    if (i < 0 || i >= int(boxes.size())) return;
    waiting_ = i;
    engine().input().awaitPress(boxes[std::size_t(i)].device);
    show();
}

void ControlsSettingsMenu::NextSensitivity() {
    eng::ControlBindings b = engine().input().bindings();
    b.nextSensitivity();
    change(b);
}

void ControlsSettingsMenu::NextDeadZone() {
    eng::ControlBindings b = engine().input().bindings();
    b.nextDeadZone();
    change(b);
}

void ControlsSettingsMenu::ResetToDefaults() {
    waiting_ = -1;
    engine().input().stopAwaitingPress();
    change(eng::ControlBindings::defaults());
}

// In play at once and kept for the next start.
void ControlsSettingsMenu::change(const eng::ControlBindings& b) {
    engine().input().setBindings(b);
    b.save(prefs());
    show();
}

void ControlsSettingsMenu::onFrame() {
    if (waiting_ >= 0) {
        if (auto pressed = engine().input().takePress()) {
            const Box& box = boxes[std::size_t(waiting_)];
            waiting_ = -1;
            if (!pressed->empty()) {
                eng::ControlBindings b = engine().input().bindings();
                b.bind(box.device, box.action, box.slot, *pressed);
                change(b);
                log().write("Controls: " + std::string(eng::infoOf(box.action).label) + " on " +
                            eng::ControlBindings::shownName(box.device, *pressed));
            }
        } else if (!engine().input().awaitedPress()) {
            waiting_ = -1; // someone else gave up the wait
        }
    }
    show();
}

void ControlsSettingsMenu::onDisable() {
    if (waiting_ >= 0) engine().input().stopAwaitingPress();
    waiting_ = -1;
}

std::string ControlsSettingsMenu::sensitivityText(const eng::ControlBindings& b) {
    return "Steering sensitivity: " + percent(b.steeringSensitivity);
}

std::string ControlsSettingsMenu::deadZoneText(const eng::ControlBindings& b) {
    return "Stick dead zone: " + percent(b.deadZone);
}

std::string ControlsSettingsMenu::conflictText(const eng::ControlBindings& b) {
    for (const eng::ActionInfo& info : eng::allActions())
        for (eng::Device d : {eng::Device::Keyboard, eng::Device::Gamepad})
            for (const std::string& c : b.of(d, info.action)) {
                const auto others = b.conflictsOf(d, info.action, c);
                if (others.empty()) continue;
                return "Conflict: " + eng::ControlBindings::shownName(d, c) + " is bound to " + info.label +
                       " and " + eng::infoOf(others.front()).label;
            }
    return "";
}

void ControlsSettingsMenu::show() {
    const eng::ControlBindings& b = engine().input().bindings();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const Box& box = boxes[i];
        if (!box.label) continue;
        const std::string& control = b.of(box.device, box.action)[std::size_t(box.slot)];
        if (int(i) == waiting_) {
            box.label->text = "...";
            box.label->color = kWaiting;
        } else {
            box.label->text = eng::ControlBindings::shownName(box.device, control);
            box.label->color = b.conflictsOf(box.device, box.action, control).empty() ? kPlain : kConflict;
        }
    }
    if (sensitivityLabel) sensitivityLabel->text = sensitivityText(b);
    if (deadZoneLabel) deadZoneLabel->text = deadZoneText(b);
    if (!status) return;
    if (waiting_ >= 0) {
        const Box& box = boxes[std::size_t(waiting_)];
        status->text = box.device == eng::Device::Keyboard
                           ? "Press a key for " + std::string(eng::infoOf(box.action).label) +
                                 " (a gamepad button or a click gives up)"
                           : "Press a gamepad button for " + std::string(eng::infoOf(box.action).label) +
                                 " (a key or a click gives up)";
        status->color = kWaiting;
    } else if (std::string conflict = conflictText(b); !conflict.empty()) {
        status->text = conflict;
        status->color = kConflict;
    } else {
        status->text = "Choose a box, then press the new key or button.";
        status->color = kPlain;
    }
}
