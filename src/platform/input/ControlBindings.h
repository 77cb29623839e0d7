#pragma once
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class Log;
class PrefsStore;

// What the player can do with a key or a button; each is bound to keys and to gamepad controls.
enum class Action {
    Accelerate,
    Reverse,
    SteerLeft,
    SteerRight,
    Handbrake,
    BackOnRoute,
    Camera,
    LookBack,
    Pause,
    MenuUp,
    MenuDown,
    MenuLeft,
    MenuRight,
    MenuPress,
    MenuBack,
};
inline constexpr int kActionCount = int(Action::MenuBack) + 1;

// The drive's actions and the menus' are used at different times, so they may share a key (Up
// drives on and moves the focus up); two actions of the same group may not.
enum class ActionGroup { Driving, Menus };

enum class Device { Keyboard, Gamepad };

struct ActionInfo {
    Action action;
    const char* id;    // in the store's key names
    const char* label; // on the controls screen
    ActionGroup group;
};
std::span<const ActionInfo> allActions();
const ActionInfo& infoOf(Action a);

// The player's keys and gamepad controls for every action, the steering's sensitivity and the
// gamepad sticks' dead zone; kept in the store.
//
// A key is named as the keyboard layer names it ("W", "Up", "Space", "Return", "Left Shift"), a
// gamepad control as its button or trigger is named in the standard pad layout ("a", "dpup",
// "start", "righttrigger"). Only the names in bindableKeys() / bindablePadControls() are taken.
struct ControlBindings {
    static constexpr int kSlots = 2; // each action takes up to two keys and two pad controls
    using Slots = std::array<std::string, kSlots>;

    // Store keys: the string "ControlKeys<id>" / "ControlPad<id>" holds an action's controls joined
    // by '|' (empty: none); absent, the action has its defaults.
    static constexpr const char* kKeysPrefix = "ControlKeys";
    static constexpr const char* kPadPrefix = "ControlPad";
    static constexpr const char* kSensitivityKey = "ControlSteeringSensitivity"; // float, 1 = as made
    static constexpr const char* kDeadZoneKey = "ControlPadDeadZone";            // float, share of a stick
    static constexpr float kSensitivities[] = {0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f};
    static constexpr float kDeadZones[] = {0.05f, 0.1f, 0.15f, 0.2f, 0.25f, 0.3f};

    std::array<Slots, kActionCount> keys{};
    std::array<Slots, kActionCount> pad{};
    // How fast the keys turn the wheel, and how eagerly a stick answers off centre.
    float steeringSensitivity = 1.0f;
    // The share of a stick's travel around its centre that reads as centred.
    float deadZone = 0.15f;

    static ControlBindings defaults();
    // What the store holds; a binding that names no known control, or a value out of range, is logged
    // and its default kept.
    static ControlBindings load(const PrefsStore& prefs, Log* log = nullptr);
    void save(PrefsStore& prefs) const; // stored and saved; a binding left at its default is no key

    Slots& of(Device d, Action a) { return (d == Device::Keyboard ? keys : pad)[std::size_t(a)]; }
    const Slots& of(Device d, Action a) const { return (d == Device::Keyboard ? keys : pad)[std::size_t(a)]; }
    // Puts `control` in `slot` of the action (out of its other slot, if there).
    void bind(Device d, Action a, int slot, const std::string& control);
    bool boundTo(Device d, Action a, std::string_view control) const;
    // The other actions that `control` also does at the same moment as `a`: the same group's, and
    // for a drive's action the menus' Back too, which pauses a level (Pause itself excepted).
    std::vector<Action> conflictsOf(Device d, Action a, std::string_view control) const;
    bool hasConflicts() const;

    void nextSensitivity();
    void nextDeadZone();

    // The control as the player reads it: "W", "Enter", "RT", "D-pad up"; "-" for none.
    static std::string shownName(Device d, std::string_view control);
    // The action's controls on one device: "Up, W", or "-".
    std::string shown(Device d, Action a) const;
    static std::span<const std::string_view> bindableKeys();
    static std::span<const std::string_view> bindablePadControls();
    static bool bindable(Device d, std::string_view control);

    bool operator==(const ControlBindings&) const = default;
};

} // namespace eng
