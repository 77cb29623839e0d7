#include "platform/input/desktop/DesktopInput.h"
#include "platform/core/Log.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace eng;
using eng::desktop::DesktopInput;
using eng::desktop::KeyboardSteering;

namespace {

SDL_Event key(SDL_Scancode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = code;
    return e;
}
SDL_Event mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
    }
    return e;
}
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

struct Frames {
    Log log;
    Input input;
    DesktopInput desktop{log};
    void frame(std::initializer_list<SDL_Event> events) {
        desktop.beginFrame();
        for (const SDL_Event& e : events)
            desktop.handleEvent(e, input, 1000, 500);
        desktop.endEvents(input);
    }
};

} // namespace

TEST(KeyboardSteering, EasesInReturnsFasterAndNarrowsWithSpeed) {
    KeyboardSteering s;
    EXPECT_FLOAT_EQ(s.limitForSpeed(0), 1.0f);
    EXPECT_FLOAT_EQ(s.limitForSpeed(-40), s.lockAtSpeed) << "reversing fast is fast too";
    EXPECT_LT(s.limitForSpeed(20), s.limitForSpeed(10));

    // Holding right from centre at a standstill: not full lock at once, full lock within half a second.
    float steer = 0;
    steer = s.step(steer, 1, 1.0f / 60, 0);
    EXPECT_GT(steer, 0.0f);
    EXPECT_LT(steer, 0.1f);
    for (int i = 0; i < 30; ++i)
        steer = s.step(steer, 1, 1.0f / 60, 0);
    EXPECT_FLOAT_EQ(steer, 1.0f);
    // Letting go returns faster than it turned in.
    int framesBack = 0;
    while (steer > 0 && framesBack < 100) {
        steer = s.step(steer, 0, 1.0f / 60, 0);
        ++framesBack;
    }
    EXPECT_LT(framesBack, 15);
    EXPECT_EQ(steer, 0.0f) << "it settles at centre exactly";

    // At speed the same key reaches a smaller lock, and a full lock taken at low speed comes down to it.
    float fast = 0;
    for (int i = 0; i < 120; ++i)
        fast = s.step(fast, -1, 1.0f / 60, 30);
    EXPECT_FLOAT_EQ(fast, -s.lockAtSpeed);
    float held = -1.0f;
    for (int i = 0; i < 120; ++i)
        held = s.step(held, -1, 1.0f / 60, 30);
    EXPECT_FLOAT_EQ(held, -s.lockAtSpeed);

    // The same steering after the same time, whatever the frame rate.
    float a = 0, b = 0;
    for (int i = 0; i < 6; ++i)
        a = s.step(a, 1, 1.0f / 30, 5);
    for (int i = 0; i < 24; ++i)
        b = s.step(b, 1, 1.0f / 120, 5);
    EXPECT_NEAR(a, b, 1e-5f);
}

TEST(DesktopInput, KeysDriveTheVehicleAxes) {
    Frames f;
    f.frame({key(SDL_SCANCODE_W, true), key(SDL_SCANCODE_SPACE, true), key(SDL_SCANCODE_RIGHT, true)});
    f.desktop.updateVehicle(f.input, {}, 1.0f, 0);
    EXPECT_EQ(f.input.vehicle().throttle, 1.0f);
    EXPECT_EQ(f.input.vehicle().brake, 0.0f);
    EXPECT_TRUE(f.input.vehicle().handbrake);
    EXPECT_EQ(f.input.vehicle().steer, 1.0f);
    EXPECT_TRUE(f.input.keyHeld(Key::W));

    f.frame({key(SDL_SCANCODE_W, false), key(SDL_SCANCODE_DOWN, true), key(SDL_SCANCODE_ESCAPE, true)});
    f.desktop.updateVehicle(f.input, {}, 1.0f, 0);
    EXPECT_EQ(f.input.vehicle().throttle, -1.0f) << "back: brakes, then reverses";
    EXPECT_EQ(f.input.vehicle().brake, 0.0f);
    EXPECT_TRUE(f.input.keyHeld(Key::Escape)) << "the back key";

    // The on-screen pedals and buttons add to the keys.
    VehicleAxes pedals;
    pedals.throttle = 1;
    pedals.steer = -1;
    f.frame({key(SDL_SCANCODE_RIGHT, false), key(SDL_SCANCODE_DOWN, false)});
    f.desktop.updateVehicle(f.input, pedals, 1.0f, 0);
    EXPECT_EQ(f.input.vehicle().throttle, 1.0f);
    EXPECT_EQ(f.input.vehicle().steer, -1.0f);

    f.frame({key(SDL_SCANCODE_DOWN, true)});
    f.desktop.releaseAll(f.input);
    EXPECT_FALSE(f.input.keyHeld(Key::Down));
    EXPECT_EQ(f.input.vehicle().brake, 0.0f);
}

// A key pressed and let go between two frames (a quick tap on a slow frame) is not lost: it reads as
// held for the frame its events arrive in, and as let go from the next; a longer press lets go at once.
TEST(DesktopInput, AKeyTappedWithinOneFrameIsHeldForThatFrame) {
    Frames f;
    f.frame({key(SDL_SCANCODE_ESCAPE, true), key(SDL_SCANCODE_ESCAPE, false)});
    EXPECT_TRUE(f.input.keyHeld(Key::Escape));
    f.frame({});
    EXPECT_FALSE(f.input.keyHeld(Key::Escape));

    f.frame({key(SDL_SCANCODE_R, true)});
    f.frame({key(SDL_SCANCODE_R, false)});
    EXPECT_FALSE(f.input.keyHeld(Key::R));

    SDL_Event down{}, up{};
    down.type = SDL_CONTROLLERBUTTONDOWN;
    up.type = SDL_CONTROLLERBUTTONUP;
    down.cbutton.button = up.cbutton.button = SDL_CONTROLLER_BUTTON_START;
    f.frame({down, up});
    EXPECT_TRUE(f.input.keyHeld(Key::Pause)) << "the gamepad's buttons too";
    f.frame({});
    EXPECT_FALSE(f.input.keyHeld(Key::Pause));
}

TEST(DesktopInput, TouchesGoThroughTheirPhasesWithPixelDeltas) {
    Frames f;
    f.frame({finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f)});
    ASSERT_EQ(f.input.touchCount(), 1);
    EXPECT_EQ(f.input.touch(0).phase, TouchStage::Down);
    EXPECT_EQ(f.input.touch(0).position, glm::vec2(500, 250));
    EXPECT_EQ(f.input.touch(0).id, 0) << "fingers are numbered from 0";

    f.frame({finger(SDL_FINGERMOTION, 7, 0.52f, 0.5f), finger(SDL_FINGERMOTION, 7, 0.53f, 0.48f)});
    EXPECT_EQ(f.input.touch(0).phase, TouchStage::Moving);
    EXPECT_NEAR(f.input.touch(0).movedBy.x, 30.0f, 1e-3f) << "both moves of the frame add up";
    EXPECT_NEAR(f.input.touch(0).movedBy.y, -10.0f, 1e-3f);

    f.frame({finger(SDL_FINGERDOWN, 9, 0.1f, 0.1f)});
    ASSERT_EQ(f.input.touchCount(), 2);
    EXPECT_EQ(f.input.touch(0).phase, TouchStage::Still);
    EXPECT_EQ(f.input.touch(0).movedBy, glm::vec2(0.0f));
    EXPECT_EQ(f.input.touch(1).id, 1);

    f.frame({finger(SDL_FINGERUP, 7, 0.53f, 0.48f)});
    EXPECT_EQ(f.input.touch(0).phase, TouchStage::Up);
    f.frame({});
    ASSERT_EQ(f.input.touchCount(), 1) << "an ended touch is gone the frame after";
    EXPECT_EQ(f.input.touch(0).id, 1);
}

TEST(DesktopInput, AQuickTapStillBeginsAndTheMouseIsOneFingerWhereNoTouchIs) {
    Frames f;
    // Down and up between two frames: down on one, up on the next.
    f.frame({mouse(SDL_MOUSEBUTTONDOWN, 100, 200), mouse(SDL_MOUSEBUTTONUP, 100, 200)});
    ASSERT_EQ(f.input.touchCount(), 1);
    EXPECT_EQ(f.input.touch(0).phase, TouchStage::Down);
    EXPECT_EQ(f.input.touch(0).position, glm::vec2(100, 200));
    f.frame({});
    ASSERT_EQ(f.input.touchCount(), 1);
    EXPECT_EQ(f.input.touch(0).phase, TouchStage::Up);
    f.frame({});
    EXPECT_EQ(f.input.touchCount(), 0);

    // Moving the mouse without a button is no touch; dragging is.
    f.frame({mouse(SDL_MOUSEMOTION, 10, 10)});
    EXPECT_EQ(f.input.touchCount(), 0);
    f.frame({mouse(SDL_MOUSEBUTTONDOWN, 10, 10)});
    f.frame({mouse(SDL_MOUSEMOTION, 25, 10)});
    EXPECT_EQ(f.input.touch(0).phase, TouchStage::Moving);
    EXPECT_EQ(f.input.touch(0).movedBy, glm::vec2(15, 0));

    // A real finger takes over: the mouse touch is cancelled, and SDL's mouse echo of a touch is ignored.
    SDL_Event echo = mouse(SDL_MOUSEBUTTONDOWN, 300, 300);
    echo.button.which = SDL_TOUCH_MOUSEID;
    f.frame({finger(SDL_FINGERDOWN, 1, 0.2f, 0.2f), echo});
    ASSERT_EQ(f.input.touchCount(), 2);
    EXPECT_EQ(f.input.touch(0).phase, TouchStage::Lost);
    EXPECT_EQ(f.input.touch(1).phase, TouchStage::Down);
    f.frame({mouse(SDL_MOUSEBUTTONDOWN, 50, 50)});
    EXPECT_EQ(f.input.touchCount(), 1) << "no mouse finger while a real one is down";
}

// The touch controls come with the first real finger; the mouse acting as one never brings them.
TEST(DesktopInput, OnlyARealFingerCountsAsTouchUse) {
    Frames f;
    EXPECT_FALSE(f.desktop.fingerUsed());
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    click.button.x = 10;
    click.button.y = 10;
    f.frame({click});
    EXPECT_FALSE(f.desktop.fingerUsed());
    f.frame({finger(SDL_FINGERDOWN, 3, 0.5f, 0.5f)});
    EXPECT_TRUE(f.desktop.fingerUsed());
}

// The gamepad's buttons as the menus and the level read them: A presses, B goes back, Start pauses.
TEST(DesktopInput, GamepadButtonsMapToTheMenuKeys) {
    struct Case {
        Uint8 button;
        Key key;
    } cases[] = {{SDL_CONTROLLER_BUTTON_A, Key::Enter},
                 {SDL_CONTROLLER_BUTTON_B, Key::Escape},
                 {SDL_CONTROLLER_BUTTON_START, Key::Pause},
                 {SDL_CONTROLLER_BUTTON_DPAD_UP, Key::Up},
                 {SDL_CONTROLLER_BUTTON_DPAD_LEFT, Key::Left}};
    for (const Case& c : cases) {
        Frames f;
        SDL_Event e{};
        e.type = SDL_CONTROLLERBUTTONDOWN;
        e.cbutton.button = c.button;
        f.frame({e});
        EXPECT_TRUE(f.input.keyHeld(c.key)) << int(c.button);
        e.type = SDL_CONTROLLERBUTTONUP;
        f.frame({e});
        EXPECT_FALSE(f.input.keyHeld(c.key)) << int(c.button);
    }
}

namespace {

SDL_Event padButton(SDL_GameControllerButton b, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = Uint8(b);
    return e;
}
SDL_Event padAxis(SDL_GameControllerAxis a, float v) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = Uint8(a);
    e.caxis.value = Sint16(v * 32767.0f);
    return e;
}

} // namespace

// Every control the settings offer is one SDL knows by that name, both ways.
TEST(DesktopInput, EveryBindableNameIsAKeyOrAPadControlOfSDLs) {
    for (std::string_view name : ControlBindings::bindableKeys()) {
        const SDL_Scancode code = SDL_GetScancodeFromName(std::string(name).c_str());
        EXPECT_NE(code, SDL_SCANCODE_UNKNOWN) << name;
        EXPECT_EQ(SDL_GetScancodeName(code), name);
    }
    for (std::string_view name : ControlBindings::bindablePadControls()) {
        const std::string n(name);
        const auto button = SDL_GameControllerGetButtonFromString(n.c_str());
        const auto axis = SDL_GameControllerGetAxisFromString(n.c_str());
        EXPECT_TRUE(button != SDL_CONTROLLER_BUTTON_INVALID || axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ||
                    axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
            << name;
    }
}

// The drive follows the bindings at once: a rebound key drives, the key it replaced only moves the
// focus now, and a trigger bound to a button's action presses it.
TEST(DesktopInput, ReboundControlsDriveAndTheOnesTheyReplacedDoNot) {
    Frames f;
    ControlBindings b = ControlBindings::defaults();
    b.bind(Device::Keyboard, Action::Accelerate, 0, "I");
    b.bind(Device::Keyboard, Action::BackOnRoute, 0, "T");
    b.bind(Device::Gamepad, Action::Handbrake, 0, "lefttrigger");
    f.input.setBindings(b);

    f.frame({key(SDL_SCANCODE_UP, true)});
    f.desktop.updateVehicle(f.input, {}, 1.0f, 0);
    EXPECT_EQ(f.input.vehicle().throttle, 0.0f) << "Up no longer drives";
    EXPECT_TRUE(f.input.keyHeld(Key::Up)) << "it is still the menus' Up";
    f.frame({key(SDL_SCANCODE_UP, false), key(SDL_SCANCODE_I, true), key(SDL_SCANCODE_T, true)});
    f.desktop.updateVehicle(f.input, {}, 1.0f, 0);
    EXPECT_EQ(f.input.vehicle().throttle, 1.0f);
    EXPECT_TRUE(f.input.keyHeld(Key::R)) << "T puts the vehicle back on its route";
    f.frame({key(SDL_SCANCODE_I, false), key(SDL_SCANCODE_T, false), key(SDL_SCANCODE_R, true)});
    EXPECT_FALSE(f.input.keyHeld(Key::R));

    f.frame({padAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1.0f)});
    f.desktop.updateVehicle(f.input, {}, 1.0f, 0);
    EXPECT_TRUE(f.input.vehicle().handbrake);
    EXPECT_TRUE(f.input.keyHeld(Key::Space));
}

// The stick's dead zone and the steering's sensitivity, as the settings set them.
TEST(DesktopInput, TheDeadZoneAndTheSensitivityShapeTheSteering) {
    struct Case {
        float deadZone, sensitivity, stick;
        bool keys;  // Right held for 0.1 s instead of the stick
        float near; // the steering that comes out
    } cases[] = {
        {0.15f, 1.0f, 0.12f, false, 0.0f},   {0.05f, 1.0f, 0.12f, false, 0.07f / 0.95f},
        {0.15f, 1.0f, 0.575f, false, 0.5f},  {0.15f, 2.0f, 0.575f, false, 0.70710678f},
        {0.15f, 0.5f, 0.575f, false, 0.25f}, {0.15f, 1.0f, 0, true, 0.26f},
        {0.15f, 2.0f, 0, true, 0.52f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("dead zone " + std::to_string(c.deadZone) + ", sensitivity " +
                     std::to_string(c.sensitivity));
        Frames f;
        ControlBindings b = ControlBindings::defaults();
        b.deadZone = c.deadZone;
        b.steeringSensitivity = c.sensitivity;
        f.input.setBindings(b);
        if (c.keys)
            f.frame({key(SDL_SCANCODE_RIGHT, true)});
        else
            f.frame({padAxis(SDL_CONTROLLER_AXIS_LEFTX, c.stick)});
        f.desktop.updateVehicle(f.input, {}, 0.1f, 0);
        EXPECT_NEAR(f.input.vehicle().steer, c.near, 1e-3f);
    }
}

// A controls screen waiting for a press gets the next one of its device, which does nothing else; the
// other device or a click gives up the wait.
TEST(DesktopInput, AWaitedPressIsHandedOverAndDoesNothingElse) {
    struct Case {
        const char* what;
        Device awaited;
        SDL_Event press;
        std::optional<std::string> given; // nothing: still waiting
    } cases[] = {
        {"a key", Device::Keyboard, key(SDL_SCANCODE_K, true), "K"},
        {"Escape", Device::Keyboard, key(SDL_SCANCODE_ESCAPE, true), "Escape"},
        {"F11", Device::Keyboard, key(SDL_SCANCODE_F11, true), std::nullopt},
        {"a pad button for a key", Device::Keyboard, padButton(SDL_CONTROLLER_BUTTON_A, true), ""},
        {"a pad button", Device::Gamepad, padButton(SDL_CONTROLLER_BUTTON_LEFTSTICK, true), "leftstick"},
        {"a trigger", Device::Gamepad, padAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1.0f), "righttrigger"},
        {"the pad's guide button", Device::Gamepad, padButton(SDL_CONTROLLER_BUTTON_GUIDE, true),
         std::nullopt},
        {"Escape for a pad button", Device::Gamepad, key(SDL_SCANCODE_ESCAPE, true), ""},
        {"a click", Device::Gamepad, mouse(SDL_MOUSEBUTTONDOWN, 10, 10), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Frames f;
        f.input.awaitPress(c.awaited);
        f.frame({c.press});
        EXPECT_EQ(f.input.takePress(), c.given);
        EXPECT_EQ(f.input.awaitedPress().has_value(), !c.given.has_value());
        for (Key k : {Key::Escape, Key::Enter, Key::Pause})
            EXPECT_FALSE(f.input.keyHeld(k)) << "the press acted as well";
    }
}
