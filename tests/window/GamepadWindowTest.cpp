// A gamepad plays the game in a real window: SDL's virtual joystick stands in for one (no machine
// here has a real pad), plugged in and out as a player would.
#include "WindowWorld.h"
#include "content/Scenes.h"
#include "menus/LockingManagementMountain.h"
#include "platform/core/Log.h"
#include "platform/input/desktop/DesktopInput.h"
#include "platform/render/desktop/GlRenderer.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiNavigator.h"
#include "platform/vehicle/VehicleController.h"
#include "replay/RecordedGame.h"

#include <fstream>
#include <set>
#include <string>

using namespace eng;

namespace {

// A pad of the standard layout: its buttons and axes in SDL's order, so SDL maps it by itself.
class VirtualPad {
  public:
    VirtualPad() {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.name = "Virtual test pad";
        const int index = SDL_JoystickAttachVirtualEx(&d);
        if (index < 0) return;
        joystick_ = SDL_JoystickOpen(index);
        // Triggers at rest read as the bottom of the axis.
        axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
        axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
    }
    ~VirtualPad() { unplug(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool attached() const { return joystick_ != nullptr; }
    void button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joystick_, b, down); }
    // Sticks in -1..1, triggers in 0..1.
    void axis(SDL_GameControllerAxis a, float v) {
        const bool trigger = a == SDL_CONTROLLER_AXIS_TRIGGERLEFT || a == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
        const float raw = trigger ? v * 2.0f - 1.0f : v;
        SDL_JoystickSetVirtualAxis(joystick_, a, Sint16(std::clamp(raw, -1.0f, 1.0f) * 32767.0f - (raw < 0)));
    }
    void unplug() {
        if (!joystick_) return;
        const SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }

  private:
    SDL_Joystick* joystick_ = nullptr;
};

struct PadWindow : WindowWorld {
    // The hidden test window never has the focus (no window manager under Xvfb), so the pad's
    // events are let through without it.
    static bool hint() { return SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1"); }
    explicit PadWindow(const char* scene) : hinted(hint()) {
        replay::registerRecordedGame(engine);
        engine.loadSceneNow(scene);
    }
    bool hinted;
    std::unique_ptr<VirtualPad> pad;

    bool plugIn() {
        pad = std::make_unique<VirtualPad>();
        return pad->attached() && until([&] { return host->input().padsOpen() == 1; }, 60);
    }
    // Down for a few frames and up again, as a thumb does.
    void press(SDL_GameControllerButton b) {
        pad->button(b, true);
        until([] { return false; }, 3);
        pad->button(b, false);
        until([] { return false; }, 3);
    }
    std::string focused() {
        UiElement* f = engine.navigator().focused();
        return f ? f->object().name : "";
    }
};

} // namespace

TEST(GamepadWindow, APadDrivesALevelAndItsStartPausesAndResumes) {
    OFFROAD_NEED_DISPLAY();
    LockingManagementMountain::LevelNumberM = 1;
    PadWindow w(content::GamePlayScene);
    ASSERT_TRUE(w.host->ok());
    ASSERT_TRUE(w.plugIn()) << SDL_GetError();
    auto* car = w.engine.first<VehicleController>();
    ASSERT_NE(car, nullptr);

    // The right trigger drives on, the left stick steers.
    w.pad->axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1);
    EXPECT_TRUE(w.until([&] { return car->speed() > 3.0f; })) << "speed " << car->speed();
    EXPECT_FLOAT_EQ(w.engine.input().vehicle().throttle, 1.0f);
    w.pad->axis(SDL_CONTROLLER_AXIS_LEFTX, -1);
    EXPECT_TRUE(w.until([&] { return w.engine.input().vehicle().steer < -0.9f; }, 10));
    w.pad->axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    w.pad->axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
    EXPECT_TRUE(w.until([&] { return w.engine.input().vehicle().throttle == 0.0f; }, 10));

    // Start pauses (past the pause's ad break) and resumes.
    w.press(SDL_CONTROLLER_BUTTON_START);
    ASSERT_TRUE(w.until([&] { return w.live("PausePanel") && !w.live("LoadingSplash"); }));
    w.press(SDL_CONTROLLER_BUTTON_START);
    EXPECT_TRUE(w.until([&] { return !w.live("PausePanel"); }, 10));
    w.pad->axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1);
    const float resumedAt = car->speed();
    EXPECT_TRUE(w.until([&] { return car->speed() > resumedAt + 1.0f; })) << "it drives again";
}

TEST(GamepadWindow, UnpluggedMidDriveThePauseComesUpAndPluggedBackItPlaysOn) {
    OFFROAD_NEED_DISPLAY();
    LockingManagementMountain::LevelNumberM = 1;
    PadWindow w(content::GamePlayScene);
    ASSERT_TRUE(w.host->ok());
    ASSERT_TRUE(w.plugIn());
    w.pad->axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1);
    auto* car = w.engine.first<VehicleController>();
    ASSERT_TRUE(w.until([&] { return car->speed() > 2.0f; }));

    w.pad->unplug();
    ASSERT_TRUE(w.until([&] { return w.live("PausePanel"); }, 30)) << "the drive waits for its player";
    EXPECT_EQ(w.host->input().padsOpen(), 0);
    EXPECT_EQ(w.engine.input().vehicle().throttle, 0.0f) << "nothing stays pressed";
    ASSERT_TRUE(w.until([&] { return !w.live("LoadingSplash"); }));
    // Unplugged while paused, it stays paused.
    ASSERT_TRUE(w.plugIn());
    w.pad->unplug();
    ASSERT_TRUE(w.until([&] { return w.host->input().padsOpen() == 0; }, 30));
    w.until([] { return false; }, 5);
    EXPECT_TRUE(w.live("PausePanel"));

    ASSERT_TRUE(w.plugIn());
    w.press(SDL_CONTROLLER_BUTTON_START);
    EXPECT_TRUE(w.until([&] { return !w.live("PausePanel"); }, 10));
}

// Every button of the main menu and of the level selection is reached with the D-pad alone, A
// opens what the focus is on and B comes back.
TEST(GamepadWindow, TheDPadReachesEveryButtonOfTheMenusAndABOpenAndGoBack) {
    OFFROAD_NEED_DISPLAY();
    PadWindow w(content::MainMenuScene);
    ASSERT_TRUE(w.host->ok());
    ASSERT_TRUE(w.plugIn());
    auto onScreen = [&] {
        std::set<std::string> names;
        for (const auto& item : UiNavigator::screen(w.engine))
            if (auto* b = dynamic_cast<Button*>(item.element); b && b->navigable && b->interactable)
                names.insert(b->object().name);
        return names;
    };
    auto walk = [&] {
        std::set<std::string> reached;
        for (SDL_GameControllerButton dir :
             {SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
              SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_LEFT})
            for (int i = 0; i < 40; ++i) {
                w.press(dir);
                reached.insert(w.focused());
            }
        return reached;
    };
    const auto menu = onScreen();
    ASSERT_GE(menu.size(), 3u);
    const auto reached = walk();
    for (const auto& name : menu)
        EXPECT_TRUE(reached.count(name)) << name << " is out of the pad's reach";

    // A on Play opens the level selection, whose buttons the pad reaches too; B comes back.
    while (w.focused() != "LevelsButton" && w.focused() != "") {
        w.press(SDL_CONTROLLER_BUTTON_DPAD_UP);
        if (w.focused() == "LevelsButton") break;
        w.press(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    }
    ASSERT_EQ(w.focused(), "LevelsButton");
    w.press(SDL_CONTROLLER_BUTTON_A);
    ASSERT_TRUE(w.until([&] { return w.live("LevelSelection"); }, 10));
    const auto levels = onScreen();
    const auto reachedLevels = walk();
    for (const auto& name : levels)
        EXPECT_TRUE(reachedLevels.count(name)) << name << " is out of the pad's reach";
    // B closes what is on top, a first visit's note among them, then the screen itself.
    for (int i = 0; i < 3 && w.live("LevelSelection"); ++i) {
        w.press(SDL_CONTROLLER_BUTTON_B);
        w.until([&] { return !w.live("LevelSelection"); }, 10);
    }
    EXPECT_FALSE(w.live("LevelSelection"));
    // Back on the menu once its break (an ad's turn) is over.
    EXPECT_TRUE(w.until([&] { return onScreen() == menu; })) << ::testing::PrintToString(onScreen());
}

// SDL's own database of pads is there, and the player's mapping file is read into it. (A virtual pad
// always takes the mapping SDL makes for it, so a made-up pad's line stands for the player's pad.)
TEST(GamepadWindow, SDLsDatabaseAndThePlayersMappingFileAreRead) {
    OFFROAD_NEED_DISPLAY();
    const char* guid = "03000000de0a0000be0b000010010000";
    const auto file =
        std::filesystem::temp_directory_path() / ("pad-mapping-" + std::to_string(::getpid()) + ".txt");
    std::ofstream(file) << "# a player's own\n"
                        << guid << ",A player's own pad,a:b3,b:b1,x:b2,y:b0,start:b6,leftx:a0,lefty:a1,"
                        << "lefttrigger:a4,righttrigger:a5,platform:Linux,\n"
                        << "03000000de0a0000bf0b000010010000,Another system's pad,a:b0,platform:Mac OS X,\n";
    Engine engine;
    auto o = testHostOptions();
    o.controllerMappings = {file};
    desktop::DesktopHost host(engine, o);
    std::filesystem::remove(file);
    ASSERT_TRUE(host.ok());
    bool logged = false;
    for (const auto& line : engine.log().lines())
        logged |= line.find("Gamepad mappings: 1 from") != std::string::npos;
    EXPECT_TRUE(logged) << ::testing::PrintToString(engine.log().lines());
    EXPECT_GT(SDL_GameControllerNumMappings(), 100) << "SDL's database of known pads";
    char* mapping = SDL_GameControllerMappingForGUID(SDL_JoystickGetGUIDFromString(guid));
    ASSERT_NE(mapping, nullptr);
    EXPECT_NE(std::string(mapping).find("A player's own pad,a:b3"), std::string::npos) << mapping;
    SDL_free(mapping);
}

// A pad button is bound from the controls screen by pressing it on the pad, and then does its new
// action, while the button it replaced does not.
TEST(GamepadWindow, AButtonBoundFromThePadDoesItsNewActionAndTheOldOneNoLonger) {
    OFFROAD_NEED_DISPLAY();
    PadWindow w(content::MainMenuScene);
    ASSERT_TRUE(w.host->ok());
    ASSERT_TRUE(w.plugIn());
    w.until([] { return false; }, 2);
    ASSERT_TRUE(pressButton(w.engine, "SettingsButton"));
    ASSERT_TRUE(pressButton(w.engine, "ControlsButton"));
    w.until([] { return false; }, 1);
    ASSERT_TRUE(w.live("ControlsPanel"));
    auto text = [&](const char* name) { return w.engine.findObject(name)->getComponent<Text>()->text; };
    EXPECT_EQ(text("PadBackOnRoute1Text"), "Y");

    ASSERT_TRUE(pressButton(w.engine, "PadBackOnRoute1Button"));
    ASSERT_TRUE(w.until([&] { return text("PadBackOnRoute1Text") == "..."; }, 10));
    w.press(SDL_CONTROLLER_BUTTON_RIGHTSTICK);
    ASSERT_TRUE(w.until([&] { return text("PadBackOnRoute1Text") == "RS"; }, 10));
    EXPECT_EQ(w.engine.input().bindings().of(Device::Gamepad, Action::BackOnRoute)[0], "rightstick");
    EXPECT_EQ(w.engine.prefs().getString("ControlPadBackOnRoute"), "rightstick");
    EXPECT_TRUE(w.live("ControlsPanel")) << "the press bound the button and did nothing else";

    w.pad->button(SDL_CONTROLLER_BUTTON_Y, true);
    w.until([] { return false; }, 3);
    EXPECT_FALSE(w.engine.input().keyHeld(Key::R)) << "Y is no longer back on the route";
    w.pad->button(SDL_CONTROLLER_BUTTON_Y, false);
    w.pad->button(SDL_CONTROLLER_BUTTON_RIGHTSTICK, true);
    EXPECT_TRUE(w.until([&] { return w.engine.input().keyHeld(Key::R); }, 10));
    w.pad->button(SDL_CONTROLLER_BUTTON_RIGHTSTICK, false);

    // B is the screen's Back again.
    w.press(SDL_CONTROLLER_BUTTON_B);
    EXPECT_TRUE(w.until([&] { return !w.live("ControlsPanel"); }, 10));
}
