// The settings' controls screen in the real scenes: a box pressed waits for the new key, which is
// bound at once, kept, named on the HUD, and shown red with the status line saying so when two
// actions would share it; "Reset to defaults" puts every key back.
#include "../play/TestScenes.h"
#include "content/Scenes.h"
#include "platform/engine/Engine.h"
#include "platform/input/ControlBindings.h"
#include "platform/ui/Ui.h"
#include "replay/RecordedGame.h"

#include <gtest/gtest.h>

using namespace eng;

namespace {

struct Screen {
    Engine engine;
    Screen() { testscenes::resetStatics(); }
    ~Screen() { testscenes::resetStatics(); }
    Text& label(const std::string& name) {
        SceneObject* o = engine.findObject(name);
        EXPECT_NE(o, nullptr) << name;
        return *o->getComponent<Text>();
    }
    // Frames until `done`, at most `limit` of them.
    template <class Done> bool until(Done done, int limit = 1200) {
        for (int i = 0; i < limit && !done(); ++i)
            engine.frame(1.0f / 60.0f);
        return done();
    }
    bool live(const std::string& name) {
        SceneObject* o = engine.findObject(name);
        return o && o->live();
    }
    // Presses the box and hands it `control` as the front end would; then a frame.
    void bind(const std::string& box, const std::string& control, Device device = Device::Keyboard) {
        ASSERT_TRUE(pressButton(engine, box + "Button")) << box;
        engine.runFrames(1);
        ASSERT_EQ(engine.input().awaitedPress(), device) << box;
        EXPECT_EQ(label(box + "Text").text, "...");
        engine.input().givePress(control);
        engine.runFrames(1);
    }
};

} // namespace

TEST(ControlsScreen, ARebindIsShownKeptAndNamedOnTheHudAndResetPutsTheDefaultsBack) {
    Screen s;
    testscenes::startLevel(s.engine, 1);
    s.engine.runFrames(2);
    EXPECT_EQ(s.label("KeyHint1").text, "R / Y: back on the route");
    EXPECT_EQ(s.label("KeyHint4").text, "Escape / Start: pause");

    ASSERT_TRUE(pressButton(s.engine, "PauseButton"));
    ASSERT_TRUE(s.until([&] { return s.live("PausePanel") && !s.live("LoadingSplash"); }));
    ASSERT_TRUE(pressButton(s.engine, "SettingsButton"));
    s.engine.runFrames(1);
    ASSERT_TRUE(pressButton(s.engine, "ControlsButton"));
    s.engine.runFrames(1);
    ASSERT_TRUE(s.live("ControlsPanel"));
    EXPECT_EQ(s.label("KeyAccelerate1Text").text, "Up");
    EXPECT_EQ(s.label("PadAccelerate1Text").text, "RT");
    EXPECT_EQ(s.label("ControlsStatus").text, "Choose a box, then press the new key or button.");

    s.bind("KeyBackOnRoute1", "T");
    EXPECT_EQ(s.label("KeyBackOnRoute1Text").text, "T");
    EXPECT_EQ(s.engine.input().bindings().shown(Device::Keyboard, Action::BackOnRoute), "T");
    EXPECT_EQ(s.engine.prefs().getString("ControlKeysBackOnRoute"), "T");
    s.bind("PadCamera2", "leftstick", Device::Gamepad);
    EXPECT_EQ(s.label("PadCamera2Text").text, "LS");

    // A key two actions would answer to at once: both boxes red, the status line names them.
    const glm::vec4 plain = s.label("KeyAccelerate1Text").color;
    s.bind("KeyHandbrake2", "W");
    EXPECT_EQ(s.label("ControlsStatus").text, "Conflict: W is bound to Accelerate and Handbrake");
    EXPECT_NE(s.label("KeyHandbrake2Text").color, plain);
    EXPECT_NE(s.label("KeyAccelerate2Text").color, plain);
    EXPECT_EQ(s.label("KeyAccelerate1Text").color, plain);

    // Sensitivity and dead zone step through their choices and are kept.
    EXPECT_EQ(s.label("SensitivityButtonText").text, "Steering sensitivity: 100%");
    ASSERT_TRUE(pressButton(s.engine, "SensitivityButton"));
    EXPECT_EQ(s.label("SensitivityButtonText").text, "Steering sensitivity: 125%");
    ASSERT_TRUE(pressButton(s.engine, "DeadZoneButton"));
    EXPECT_EQ(s.label("DeadZoneButtonText").text, "Stick dead zone: 20%");
    EXPECT_FLOAT_EQ(s.engine.prefs().getFloat("ControlPadDeadZone"), 0.2f);

    // Back to the drive: the HUD names the new key.
    ASSERT_TRUE(pressButton(s.engine, "ControlsBackButton"));
    ASSERT_TRUE(pressButton(s.engine, "SettingsBackButton"));
    ASSERT_TRUE(pressButton(s.engine, "ResumeButton"));
    ASSERT_TRUE(s.until([&] { return !s.live("PausePanel"); }));
    s.engine.runFrames(1);
    EXPECT_EQ(s.label("KeyHint1").text, "T / Y: back on the route");
    EXPECT_EQ(s.label("KeyHint2").text, "C / RB: camera view");

    // Reset to defaults, from the main menu's settings this time.
    s.engine.loadSceneNow(content::MainMenuScene);
    s.engine.runFrames(2);
    ASSERT_TRUE(pressButton(s.engine, "SettingsButton"));
    s.engine.runFrames(1);
    ASSERT_TRUE(pressButton(s.engine, "ControlsButton"));
    s.engine.runFrames(1);
    EXPECT_EQ(s.label("KeyBackOnRoute1Text").text, "T") << "the same bindings in every scene";
    ASSERT_TRUE(pressButton(s.engine, "ControlsResetButton"));
    s.engine.runFrames(1);
    EXPECT_EQ(s.engine.input().bindings(), ControlBindings::defaults());
    EXPECT_EQ(s.label("KeyBackOnRoute1Text").text, "R");
    EXPECT_EQ(s.label("KeyHandbrake2Text").text, "-");
    EXPECT_EQ(s.label("SensitivityButtonText").text, "Steering sensitivity: 100%");
    EXPECT_EQ(s.label("ControlsStatus").text, "Choose a box, then press the new key or button.");
    EXPECT_FALSE(s.engine.prefs().hasKey("ControlKeysBackOnRoute"));
    EXPECT_EQ(ControlBindings::load(s.engine.prefs()), ControlBindings::defaults());
}

// Closing the screen while it waits stops the wait, so the next press acts as ever.
TEST(ControlsScreen, ClosedWhileItWaitsThePressActsAsEver) {
    Screen s;
    replay::registerRecordedGame(s.engine);
    s.engine.loadSceneNow(content::MainMenuScene);
    s.engine.runFrames(2);
    ASSERT_TRUE(pressButton(s.engine, "SettingsButton"));
    ASSERT_TRUE(pressButton(s.engine, "ControlsButton"));
    s.engine.runFrames(1);
    ASSERT_TRUE(pressButton(s.engine, "KeyMenuPress1Button"));
    s.engine.runFrames(1);
    ASSERT_TRUE(s.engine.input().awaitedPress());
    ASSERT_TRUE(pressButton(s.engine, "ControlsBackButton"));
    s.engine.runFrames(1);
    EXPECT_FALSE(s.engine.input().awaitedPress());
    EXPECT_EQ(s.engine.input().bindings(), ControlBindings::defaults());
}
