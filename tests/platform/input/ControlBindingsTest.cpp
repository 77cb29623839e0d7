#include "platform/input/ControlBindings.h"
#include "../../service/TempFolder.h"
#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/store/PrefsStore.h"

#include <gtest/gtest.h>

using namespace eng;

namespace {

struct StoreFile {
    svctest::TempFolder folder{"controls"};
    std::unique_ptr<PrefsStore> open(Log& log) {
        return PrefsStore::open(folder.path() / PrefsStore::kFileName, log);
    }
};

bool logged(const Log& log, const std::string& part) {
    for (const auto& line : log.lines())
        if (line.find(part) != std::string::npos) return true;
    return false;
}

} // namespace

TEST(ControlBindings, TheDefaultsAreTheKeysTheGameAlwaysHadAndNoneConflict) {
    const ControlBindings b = ControlBindings::defaults();
    EXPECT_FALSE(b.hasConflicts());
    EXPECT_EQ(b.shown(Device::Keyboard, Action::Accelerate), "Up, W");
    EXPECT_EQ(b.shown(Device::Gamepad, Action::Accelerate), "RT, D-pad up");
    EXPECT_EQ(b.shown(Device::Keyboard, Action::MenuPress), "Enter, Keypad Enter");
    EXPECT_EQ(b.shown(Device::Gamepad, Action::MenuBack), "B, Back");
    EXPECT_EQ(b.shown(Device::Keyboard, Action::BackOnRoute), "R");
    for (const ActionInfo& info : allActions())
        for (Device d : {Device::Keyboard, Device::Gamepad})
            EXPECT_NE(b.shown(d, info.action), "-") << info.id << " has nothing to press";
}

// What the player chose is what the next start reads, through the file, and an engine starts with it.
TEST(ControlBindings, BindingsSensitivityAndDeadZoneComeBackFromTheStore) {
    ControlBindings chosen = ControlBindings::defaults();
    chosen.bind(Device::Keyboard, Action::Accelerate, 0, "I");
    chosen.bind(Device::Keyboard, Action::Handbrake, 1, "Left Shift");
    chosen.of(Device::Keyboard, Action::Camera) = {"", "V"};  // the second box alone
    chosen.of(Device::Keyboard, Action::LookBack) = {"", ""}; // nothing at all
    chosen.bind(Device::Gamepad, Action::BackOnRoute, 0, "rightstick");
    chosen.bind(Device::Gamepad, Action::Camera, 1, "lefttrigger");
    chosen.steeringSensitivity = 1.5f;
    chosen.deadZone = 0.25f;
    const ControlBindings cases[] = {ControlBindings::defaults(), chosen};
    for (const ControlBindings& c : cases) {
        StoreFile file;
        Log log;
        c.save(*file.open(log));
        EXPECT_EQ(ControlBindings::load(*file.open(log), &log), c);
        EXPECT_FALSE(logged(log, "Controls: ignoring")) << testing::PrintToString(log.lines());
        EngineConfig config;
        config.prefs = file.open(log);
        Engine engine(std::move(config));
        EXPECT_EQ(engine.input().bindings(), c);
    }
    StoreFile file;
    Log log;
    chosen.save(*file.open(log));
    auto store = file.open(log);
    EXPECT_EQ(store->getString("ControlKeysAccelerate"), "I|W");
    EXPECT_EQ(store->getString("ControlKeysLookBack"), "");
    EXPECT_EQ(store->getString("ControlKeysCamera"), "|V");
    EXPECT_EQ(store->getString("ControlPadCamera"), "rightshoulder|lefttrigger");
    EXPECT_FALSE(store->hasKey("ControlKeysReverse")) << "a default needs no key";
    EXPECT_FLOAT_EQ(store->getFloat("ControlSteeringSensitivity"), 1.5f);
    EXPECT_FLOAT_EQ(store->getFloat("ControlPadDeadZone"), 0.25f);
}

// A stored value the game cannot use is logged and its default kept; the rest is read as stored.
TEST(ControlBindings, ABadStoredBindingIsIgnoredWithALogLine) {
    struct Case {
        const char* key;
        const char* value;
    } cases[] = {
        {"ControlKeysAccelerate", "Hyper"}, {"ControlKeysCamera", "A|B|C"}, {"ControlKeysReverse", "||"},
        {"ControlPadHandbrake", "z"},       {"ControlPadMenuBack", "B"},    {"ControlKeysPause", "F11"},
        {"ControlKeysMenuUp", "Up|Hyper"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        auto prefs = PrefsStore::inMemory();
        prefs->setString(c.key, c.value);
        prefs->setString("ControlKeysLookBack", "K"); // a good one beside it
        Log log;
        const ControlBindings b = ControlBindings::load(*prefs, &log);
        EXPECT_TRUE(logged(log, std::string("Controls: ignoring ") + c.key))
            << testing::PrintToString(log.lines());
        ControlBindings expected = ControlBindings::defaults();
        expected.of(Device::Keyboard, Action::LookBack) = {"K", ""};
        EXPECT_EQ(b, expected);
    }
    // A number where the controls belong reads as no string at all: without the check it unbinds
    // the action in silence.
    {
        auto prefs = PrefsStore::inMemory();
        prefs->setInt("ControlKeysBackOnRoute", 7);
        Log log;
        EXPECT_EQ(ControlBindings::load(*prefs, &log), ControlBindings::defaults());
        EXPECT_TRUE(logged(log, "Controls: ignoring ControlKeysBackOnRoute"));
    }
    for (auto [key, value] :
         {std::pair{"ControlSteeringSensitivity", 7.0f}, std::pair{"ControlPadDeadZone", -1.0f}}) {
        auto prefs = PrefsStore::inMemory();
        prefs->setFloat(key, value);
        Log log;
        EXPECT_EQ(ControlBindings::load(*prefs, &log), ControlBindings::defaults()) << key;
        EXPECT_TRUE(logged(log, std::string("Controls: ignoring ") + key)) << key;
    }
}

// Two actions that answer at the same moment may not share a control: those of one group, and a
// drive's action with the menus' Back, which pauses a level.
TEST(ControlBindings, AConflictIsTwoActionsOnOneControlAtTheSameMoment) {
    struct Case {
        Device device;
        Action action;
        const char* control;
        std::vector<Action> conflicts;
    } cases[] = {
        {Device::Keyboard, Action::Handbrake, "W", {Action::Accelerate}},
        {Device::Keyboard, Action::MenuPress, "Up", {Action::MenuUp}},
        {Device::Keyboard, Action::Camera, "Escape", {Action::Pause, Action::MenuBack}},
        {Device::Gamepad, Action::LookBack, "x", {Action::Handbrake}},
        {Device::Gamepad, Action::Handbrake, "b", {Action::MenuBack}},
        {Device::Keyboard, Action::MenuPress, "Space", {}}, // the handbrake's, but not in a menu
        {Device::Gamepad, Action::MenuPress, "righttrigger", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(infoOf(c.action).id) + " on " + c.control);
        ControlBindings b = ControlBindings::defaults();
        b.bind(c.device, c.action, 0, c.control);
        EXPECT_EQ(b.conflictsOf(c.device, c.action, c.control), c.conflicts);
        EXPECT_EQ(b.hasConflicts(), !c.conflicts.empty());
    }
}
