#include "platform/input/ControlBindings.h"
#include "platform/core/Log.h"
#include "platform/store/PrefsStore.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace eng {

namespace {

using G = ActionGroup;
constexpr ActionInfo kActions[] = {
    {Action::Accelerate, "Accelerate", "Accelerate", G::Driving},
    {Action::Reverse, "Reverse", "Brake / reverse", G::Driving},
    {Action::SteerLeft, "SteerLeft", "Steer left", G::Driving},
    {Action::SteerRight, "SteerRight", "Steer right", G::Driving},
    {Action::Handbrake, "Handbrake", "Handbrake", G::Driving},
    {Action::BackOnRoute, "BackOnRoute", "Back on the route", G::Driving},
    {Action::Camera, "Camera", "Camera view", G::Driving},
    {Action::LookBack, "LookBack", "Look back", G::Driving},
    {Action::Pause, "Pause", "Pause / resume", G::Driving},
    {Action::MenuUp, "MenuUp", "Up", G::Menus},
    {Action::MenuDown, "MenuDown", "Down", G::Menus},
    {Action::MenuLeft, "MenuLeft", "Left", G::Menus},
    {Action::MenuRight, "MenuRight", "Right", G::Menus},
    {Action::MenuPress, "MenuPress", "Press", G::Menus},
    {Action::MenuBack, "MenuBack", "Back", G::Menus},
};
static_assert(std::size(kActions) == kActionCount);

// The keyboard layer's names of the keys a player may bind. F10 and F11 are the quality and the
// fullscreen, which stay where they are.
constexpr std::string_view kKeys[] = {
    "A",          "B",        "C",          "D",           "E",         "F",
    "G",          "H",        "I",          "J",           "K",         "L",
    "M",          "N",        "O",          "P",           "Q",         "R",
    "S",          "T",        "U",          "V",           "W",         "X",
    "Y",          "Z",        "1",          "2",           "3",         "4",
    "5",          "6",        "7",          "8",           "9",         "0",
    "Return",     "Escape",   "Backspace",  "Tab",         "Space",     "-",
    "=",          "[",        "]",          "\\",          ";",         "'",
    "`",          ",",        ".",          "/",           "CapsLock",  "F1",
    "F2",         "F3",       "F4",         "F5",          "F6",        "F7",
    "F8",         "F9",       "F12",        "Insert",      "Home",      "PageUp",
    "Delete",     "End",      "PageDown",   "Right",       "Left",      "Down",
    "Up",         "Keypad /", "Keypad *",   "Keypad -",    "Keypad +",  "Keypad Enter",
    "Keypad 1",   "Keypad 2", "Keypad 3",   "Keypad 4",    "Keypad 5",  "Keypad 6",
    "Keypad 7",   "Keypad 8", "Keypad 9",   "Keypad 0",    "Keypad .",  "Left Ctrl",
    "Left Shift", "Left Alt", "Right Ctrl", "Right Shift", "Right Alt",
};

struct PadName {
    std::string_view control, shown;
};
constexpr PadName kPad[] = {
    {"a", "A"},
    {"b", "B"},
    {"x", "X"},
    {"y", "Y"},
    {"back", "Back"},
    {"start", "Start"},
    {"leftstick", "LS"},
    {"rightstick", "RS"},
    {"leftshoulder", "LB"},
    {"rightshoulder", "RB"},
    {"dpup", "D-pad up"},
    {"dpdown", "D-pad down"},
    {"dpleft", "D-pad left"},
    {"dpright", "D-pad right"},
    {"lefttrigger", "LT"},
    {"righttrigger", "RT"},
};
constexpr auto kPadNames = [] {
    std::array<std::string_view, std::size(kPad)> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = kPad[i].control;
    return out;
}();

template <class T> int indexIn(const T& list, float value) {
    for (int i = 0; i < int(std::size(list)); ++i)
        if (std::abs(list[i] - value) < 1e-4f) return i;
    return -1;
}

// "W", "Up|W", or "|W" for a second slot alone, so each box keeps its place.
std::string joined(const ControlBindings::Slots& s) {
    return s[1].empty() ? s[0] : s[0] + "|" + s[1];
}

} // namespace

std::span<const ActionInfo> allActions() {
    return kActions;
}

const ActionInfo& infoOf(Action a) {
    return kActions[std::size_t(a)];
}

std::span<const std::string_view> ControlBindings::bindableKeys() {
    return kKeys;
}

std::span<const std::string_view> ControlBindings::bindablePadControls() {
    return kPadNames;
}

bool ControlBindings::bindable(Device d, std::string_view control) {
    const auto list = d == Device::Keyboard ? bindableKeys() : bindablePadControls();
    return std::find(list.begin(), list.end(), control) != list.end();
}

ControlBindings ControlBindings::defaults() {
    ControlBindings b;
    auto set = [&](Action a, Slots k, Slots p) {
        b.keys[std::size_t(a)] = std::move(k);
        b.pad[std::size_t(a)] = std::move(p);
    };
    set(Action::Accelerate, {"Up", "W"}, {"righttrigger", "dpup"});
    set(Action::Reverse, {"Down", "S"}, {"lefttrigger", "dpdown"});
    set(Action::SteerLeft, {"Left", "A"}, {"dpleft", ""});
    set(Action::SteerRight, {"Right", "D"}, {"dpright", ""});
    set(Action::Handbrake, {"Space", ""}, {"x", ""});
    set(Action::BackOnRoute, {"R", ""}, {"y", ""});
    set(Action::Camera, {"C", ""}, {"rightshoulder", ""});
    set(Action::LookBack, {"B", ""}, {"leftshoulder", ""});
    // Escape pauses as the level's back key; Start pauses and resumes.
    set(Action::Pause, {"Escape", ""}, {"start", ""});
    set(Action::MenuUp, {"Up", ""}, {"dpup", ""});
    set(Action::MenuDown, {"Down", ""}, {"dpdown", ""});
    set(Action::MenuLeft, {"Left", ""}, {"dpleft", ""});
    set(Action::MenuRight, {"Right", ""}, {"dpright", ""});
    set(Action::MenuPress, {"Return", "Keypad Enter"}, {"a", ""});
    set(Action::MenuBack, {"Escape", ""}, {"b", "back"});
    return b;
}

ControlBindings ControlBindings::load(const PrefsStore& prefs, Log* log) {
    ControlBindings b = defaults();
    for (const ActionInfo& info : kActions)
        for (Device d : {Device::Keyboard, Device::Gamepad}) {
            const std::string key = std::string(d == Device::Keyboard ? kKeysPrefix : kPadPrefix) + info.id;
            if (!prefs.hasKey(key)) continue;
            if (!prefs.holdsString(key)) {
                if (log)
                    log->warn("Controls: ignoring " + key + ", not a list of controls; " + info.label +
                              " keeps its default");
                continue;
            }
            const std::string value = prefs.getString(key);
            Slots slots{};
            bool ok = true;
            int n = 0;
            for (std::size_t from = 0; from <= value.size() && ok && !value.empty();) {
                const std::size_t bar = std::min(value.find('|', from), value.size());
                const std::string control = value.substr(from, bar - from);
                ok = n < kSlots && (control.empty() || bindable(d, control));
                if (ok) slots[std::size_t(n++)] = control;
                from = bar + 1;
            }
            if (ok)
                b.of(d, info.action) = slots;
            else if (log)
                log->warn("Controls: ignoring " + key + " = \"" + value + "\", not " +
                          (d == Device::Keyboard ? "keys" : "gamepad controls") + " the game knows; " +
                          info.label + " keeps its default");
        }
    auto choice = [&](const char* key, const auto& list, float& into) {
        if (!prefs.hasKey(key)) return;
        const float v = prefs.getFloat(key);
        if (indexIn(list, v) >= 0)
            into = v;
        else if (log)
            log->warn(std::string("Controls: ignoring ") + key + " = " + std::to_string(v) +
                      ", out of range");
    };
    choice(kSensitivityKey, kSensitivities, b.steeringSensitivity);
    choice(kDeadZoneKey, kDeadZones, b.deadZone);
    return b;
}

void ControlBindings::save(PrefsStore& prefs) const {
    const ControlBindings made = defaults();
    for (const ActionInfo& info : kActions)
        for (Device d : {Device::Keyboard, Device::Gamepad}) {
            const std::string key = std::string(d == Device::Keyboard ? kKeysPrefix : kPadPrefix) + info.id;
            if (joined(of(d, info.action)) == joined(made.of(d, info.action))) {
                if (prefs.hasKey(key)) prefs.remove(key);
            } else {
                prefs.setString(key, joined(of(d, info.action)));
            }
        }
    prefs.setFloat(kSensitivityKey, steeringSensitivity);
    prefs.setFloat(kDeadZoneKey, deadZone);
    prefs.save();
}

void ControlBindings::bind(Device d, Action a, int slot, const std::string& control) {
    Slots& s = of(d, a);
    for (std::string& c : s)
        if (c == control) c.clear();
    s[std::size_t(std::clamp(slot, 0, kSlots - 1))] = control;
}

bool ControlBindings::boundTo(Device d, Action a, std::string_view control) const {
    if (control.empty()) return false;
    const Slots& s = of(d, a);
    return std::find(s.begin(), s.end(), control) != s.end();
}

std::vector<Action> ControlBindings::conflictsOf(Device d, Action a, std::string_view control) const {
    std::vector<Action> out;
    if (control.empty()) return out;
    const ActionInfo& mine = infoOf(a);
    for (const ActionInfo& other : kActions) {
        if (other.action == a || !boundTo(d, other.action, control)) continue;
        const bool sameGroup = other.group == mine.group;
        // In a level the menus' Back presses the pause button: a drive's key on it does two things.
        const auto drivingAndBack = [](Action x, Action y) {
            return infoOf(x).group == ActionGroup::Driving && x != Action::Pause && y == Action::MenuBack;
        };
        if (sameGroup || drivingAndBack(a, other.action) || drivingAndBack(other.action, a))
            out.push_back(other.action);
    }
    return out;
}

bool ControlBindings::hasConflicts() const {
    for (const ActionInfo& info : kActions)
        for (Device d : {Device::Keyboard, Device::Gamepad})
            for (const std::string& c : of(d, info.action))
                if (!conflictsOf(d, info.action, c).empty()) return true;
    return false;
}

void ControlBindings::nextSensitivity() {
    const int i = indexIn(kSensitivities, steeringSensitivity);
    steeringSensitivity = kSensitivities[std::size_t(i + 1) % std::size(kSensitivities)];
}

void ControlBindings::nextDeadZone() {
    const int i = indexIn(kDeadZones, deadZone);
    deadZone = kDeadZones[std::size_t(i + 1) % std::size(kDeadZones)];
}

std::string ControlBindings::shownName(Device d, std::string_view control) {
    if (control.empty()) return "-";
    if (d == Device::Gamepad) {
        for (const PadName& p : kPad)
            if (p.control == control) return std::string(p.shown);
        return std::string(control);
    }
    if (control == "Return") return "Enter";
    return std::string(control);
}

std::string ControlBindings::shown(Device d, Action a) const {
    std::string out;
    for (const std::string& c : of(d, a)) {
        if (c.empty()) continue;
        if (!out.empty()) out += ", ";
        out += shownName(d, c);
    }
    return out.empty() ? "-" : out;
}

} // namespace eng
