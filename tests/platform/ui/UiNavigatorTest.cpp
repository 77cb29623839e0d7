#include "platform/ui/UiNavigator.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Ui.h"

#include <algorithm>
#include <optional>

#include <gtest/gtest.h>

using namespace eng;

namespace {

// Three buttons in a row and one below the middle, a slider, a back button, a button that takes no
// focus, and a cover that can hide them all.
struct Screen : ::testing::Test {
    Engine engine;
    std::vector<std::string> pressed;
    Slider* slider = nullptr;

    // Positions are offsets from the centre, with y growing downwards: Down leads from Middle at 0
    // to Below at 150. The handler keeps its own copy of the name, and the returned reference lets
    // the caller set further flags.
    Button& add(Scene& s, const std::string& name, float x, float y, SceneObject* parent = nullptr) {
        auto& b = s.createObject(name, parent).addComponent<Button>();
        b.rect = {{0.5f, 0.5f}, {x, y}, {120, 60}};
        b.onClick = [this, name] { pressed.push_back(name); };
        return b;
    }
    void SetUp() override {
        Scene& s = engine.activeScene();
        add(s, "Left", -200, 0);
        add(s, "Middle", 0, 0);
        add(s, "Right", 200, 0);
        add(s, "Below", 10, 150);
        slider = &s.createObject("Volume").addComponent<Slider>();
        slider->rect = {{0.5f, 0.5f}, {0, 280}, {240, 24}};
        slider->setValue(0.5f);
        // Back is created before Pause, and both act as back buttons, so Escape has a choice to
        // make and the later one is expected to win.
        add(s, "Back", -500, 100).back = true;
        auto& drive = add(s, "Pause", 500, -300);
        drive.navigable = false;
        drive.back = drive.pauses = true;
        auto& cover = s.createObject("Cover");
        auto& p = cover.addComponent<Panel>();
        p.rect = {{0.5f, 0.5f}, {0, 0}, {1280, 720}};
        p.color = {0, 0, 0, 0.6f};
        // As a child of Cover, this button appears and disappears with it.
        add(s, "OnCover", 0, 0, &cover);
        cover.setActive(false);
        engine.frame(0.02f);
    }
    // Runs one frame with the key down and one with it up, so two taps of the same key count as
    // two presses and not as one long hold.
    void tap(Key k) {
        engine.input().setKey(k, true);
        engine.frame(0.02f);
        engine.input().setKey(k, false);
        engine.frame(0.02f);
    }
    // Gives "" both when nothing has the focus and when the focus exists but is not shown.
    std::string focus() {
        UiElement* e = engine.navigator().focused();
        return e && engine.navigator().visible() ? e->object().name : "";
    }
    void showCover(bool on) {
        for (SceneObject* o : engine.activeScene().objects())
            if (o->name == "Cover") o->setActive(on);
    }
};

} // namespace

TEST_F(Screen, ArrowsMoveAVisibleFocusEnterPressesItAndLeftRightMoveASlider) {
    EXPECT_EQ(focus(), "") << "nothing shows before a key is used";
    tap(Key::Down);
    EXPECT_EQ(focus(), "Left") << "the first key shows the focus on the first control";
    EXPECT_TRUE(pressed.empty());
    // The repeated Right and the repeated Down check that the focus stays put at an edge and does
    // not wrap round.
    struct Step {
        Key key;
        const char* focus;
    } steps[] = {{Key::Right, "Middle"}, {Key::Right, "Right"}, {Key::Right, "Right"},
                 {Key::Left, "Middle"},  {Key::Down, "Below"},  {Key::Down, "Volume"},
                 {Key::Down, "Volume"},  {Key::Up, "Below"},    {Key::Up, "Middle"}};
    for (const Step& s : steps) {
        tap(s.key);
        EXPECT_EQ(focus(), s.focus) << "after " << int(s.key);
    }
    tap(Key::Enter);
    EXPECT_EQ(pressed, std::vector<std::string>{"Middle"});
    engine.input().setKey(Key::Enter, true);
    engine.runFrames(5, 0.02f);
    engine.input().setKey(Key::Enter, false);
    EXPECT_EQ(pressed, (std::vector<std::string>{"Middle", "Middle"})) << "a held key presses once";
    tap(Key::Pause);
    EXPECT_EQ(pressed.back(), "Pause") << "Start presses the pause button, which takes no focus";

    // The focus is still on Middle after the pause press, so two steps down pass Below and reach
    // the slider.
    for (Key k : {Key::Down, Key::Down})
        tap(k);
    ASSERT_EQ(focus(), "Volume");
    // One key press moves the slider by 0.1: 0.5 goes to 0.6, and two presses back give 0.4. The
    // tolerance absorbs float rounding.
    tap(Key::Right);
    EXPECT_NEAR(slider->value(), 0.6f, 1e-5f);
    tap(Key::Left);
    tap(Key::Left);
    EXPECT_NEAR(slider->value(), 0.4f, 1e-5f);
    EXPECT_EQ(focus(), "Volume") << "left and right stay on the slider";
}

TEST_F(Screen, EscapePressesTheBackButtonStartOnlyOneThatPausesAndATouchHidesTheFocus) {
    tap(Key::Escape);
    EXPECT_EQ(pressed, std::vector<std::string>{"Pause"}) << "the back button drawn last";
    tap(Key::Right);
    ASSERT_EQ(focus(), "Left");
    engine.input().setTouches({Touch{0, TouchStage::Down, {10, 10}, {}}});
    engine.frame(0.02f);
    engine.input().setTouches({});
    EXPECT_EQ(focus(), "") << "a finger or the mouse takes over";

    showCover(true);
    pressed.clear();
    tap(Key::Escape);
    tap(Key::Pause);
    EXPECT_TRUE(pressed.empty()) << "both back buttons are under the cover";
    tap(Key::Down);
    EXPECT_EQ(focus(), "OnCover");
    tap(Key::Pause);
    EXPECT_EQ(pressed, std::vector<std::string>{"OnCover"}) << "without a pause button Start is Enter";
}

TEST_F(Screen, WhatIsCoveredIsOutOfReachAndAScreenThatChangesTakesTheShownFocus) {
    // The lists follow creation order, and EXPECT_EQ checks that order too. Pause is listed
    // although it takes no focus: reachable here includes what can be pressed by a key of its own.
    struct Case {
        const char* what;
        bool cover;
        std::vector<std::string> reachable;
    } cases[] = {
        {"all", false, {"Left", "Middle", "Right", "Below", "Volume", "Back", "Pause"}},
        {"a full-screen panel", true, {"OnCover"}},
    };
    for (const Case& c : cases) {
        showCover(c.cover);
        std::vector<std::string> names;
        for (auto& it : UiNavigator::screen(engine))
            names.push_back(it.element->object().name);
        EXPECT_EQ(names, c.reachable) << c.what;
    }
    // A small box over one button hides only that one; a see-through panel hides nothing.
    showCover(false);
    Scene& s = engine.activeScene();
    // Both boxes run from x 100 to 300, over Right at 140 to 260 and clear of Middle at -60 to 60.
    // They differ only in alpha, so it is the opaque Notice that takes Right out of reach.
    for (auto [name, alpha] : {std::pair{"Glass", 0.0f}, std::pair{"Notice", 0.9f}}) {
        auto& p = s.createObject(name).addComponent<Panel>();
        p.rect = {{0.5f, 0.5f}, {200, 0}, {200, 100}};
        p.color = {0, 0, 0, alpha};
    }
    std::vector<std::string> names;
    for (auto& it : UiNavigator::screen(engine))
        names.push_back(it.element->object().name);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Right"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Middle"), 1);
    // With the box gone, the row is as it was for the focus moves below.
    for (SceneObject* o : s.objects())
        if (o->name == "Notice") o->setActive(false);

    tap(Key::Down);
    tap(Key::Right);
    ASSERT_EQ(focus(), "Middle");
    showCover(true);
    // One frame without a key is enough: a focus that was showing moves to the new screen by
    // itself.
    engine.frame(0.02f);
    EXPECT_EQ(focus(), "OnCover") << "the new screen gets the focus at once";
    tap(Key::Enter);
    EXPECT_EQ(pressed, std::vector<std::string>{"OnCover"}) << "and the next key acts there";
}

TEST_F(Screen, AFieldTakesEnterWhileTypedIntoAndAShownAdClosesWithEscape) {
    auto& field = engine.activeScene().createObject("Name").addComponent<TextField>();
    // Placed above the row, so the first Up shows the focus on Left and the second moves it to the
    // field.
    field.rect = {{0.5f, 0.5f}, {0, -200}, {300, 50}};
    std::vector<std::string> submitted;
    field.onSubmit = [&](const std::string& t) { submitted.push_back(t); };
    tap(Key::Up);
    tap(Key::Up);
    ASSERT_EQ(focus(), "Name");
    tap(Key::Enter);
    EXPECT_TRUE(field.focused()) << "Enter starts the typing";
    tap(Key::Enter);
    EXPECT_TRUE(pressed.empty());
    EXPECT_TRUE(field.focused()) << "Enter is the field's while it is typed into";
    tap(Key::Down);
    EXPECT_FALSE(field.focused()) << "moving off stops the typing";

    // Nothing was typed, and neither the second Enter nor moving off has submitted the empty
    // field.
    EXPECT_TRUE(submitted.empty());

    // An ad over the screen: Escape is its close button and nothing under it is pressed.
    adnet::AdNetworkB& video = engine.ads().b();
    video.initialize("navigator-test");
    // Loading takes engine time, so frames are run until the ad is ready, for at most 600 of 0.02
    // s, or 12 s. The limit makes an ad that never loads fail the assertion below instead of
    // looping for ever.
    for (int i = 0; i < 600 && !video.isReady(); ++i)
        engine.frame(0.02f);
    ASSERT_TRUE(video.isReady());
    // Stays empty until the callback runs, which tells "no answer yet" from any real result.
    std::optional<adnet::ShowResult> result;
    video.show([&](adnet::ShowResult r) { result = r; });
    engine.frame(0.02f);
    ASSERT_TRUE(engine.ads().shownAd());
    tap(Key::Enter);
    tap(Key::Escape);
    EXPECT_FALSE(engine.ads().shownAd());
    EXPECT_TRUE(pressed.empty()) << "neither Enter nor Escape reached the buttons under the ad";
    // The ad is gone from the screen at once, but its result is only required after a few more
    // frames.
    engine.runFrames(3, 0.02f);
    EXPECT_TRUE(result.has_value());
}

// What a menu reads as the held back key is not also pressed when a back button took it.
TEST(UiNavigatorInput, AConsumedKeyReadsAsUpUntilPressedAgain) {
    Input in;
    in.setKey(Key::Escape, true);
    // Hides the key until it is released. Repeated reports that it is down do not bring it back,
    // but a release followed by a new press does.
    in.consume(Key::Escape);
    EXPECT_FALSE(in.keyHeld(Key::Escape));
    in.setKey(Key::Escape, true); // the front end says so again while it is still held
    EXPECT_FALSE(in.keyHeld(Key::Escape));
    in.setKey(Key::Escape, false);
    in.setKey(Key::Escape, true);
    EXPECT_TRUE(in.keyHeld(Key::Escape));
    // Must leave no mark behind, or the first real press of Enter below would be swallowed.
    in.consume(Key::Enter); // not held: nothing to consume
    in.setKey(Key::Enter, true);
    EXPECT_TRUE(in.keyHeld(Key::Enter));
}
