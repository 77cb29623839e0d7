// The controls screen in a real window, with real key events: a key bound from the pause's settings
// drives the level at once, and the key it replaced no longer does.
#include "WindowWorld.h"
#include "content/Scenes.h"
#include "menus/LockingManagementMountain.h"
#include "platform/ui/Ui.h"
#include "platform/vehicle/VehicleController.h"
#include "play/GameMaster.h"
#include "replay/RecordedGame.h"

using namespace eng;

namespace {

struct KeysWindow : WindowWorld {
    std::string text(const char* name) {
        SceneObject* o = engine.findObject(name);
        return o ? o->getComponent<Text>()->text : "";
    }
};

} // namespace

TEST(ControlsWindow, AKeyBoundInThePausesSettingsDrivesAndTheOneItReplacedDoesNot) {
    OFFROAD_NEED_DISPLAY();
    LockingManagementMountain::LevelNumberM = 1;
    KeysWindow w;
    ASSERT_TRUE(w.host->ok());
    replay::registerRecordedGame(w.engine);
    w.engine.loadSceneNow(content::GamePlayScene);
    w.framesToTheStart<GameMaster>();
    auto* car = w.engine.first<VehicleController>();
    ASSERT_NE(car, nullptr);

    ASSERT_TRUE(pressButton(w.engine, "PauseButton"));
    ASSERT_TRUE(w.until([&] { return w.live("PausePanel") && !w.live("LoadingSplash"); }));
    ASSERT_TRUE(pressButton(w.engine, "SettingsButton"));
    ASSERT_TRUE(pressButton(w.engine, "ControlsButton"));
    w.frames(1);
    ASSERT_TRUE(w.live("ControlsPanel"));
    ASSERT_TRUE(pressButton(w.engine, "KeyAccelerate1Button"));
    ASSERT_TRUE(w.until([&] { return w.text("KeyAccelerate1Text") == "..."; }, 10));
    w.pushKey(SDL_SCANCODE_I, true);
    w.pushKey(SDL_SCANCODE_I, false);
    ASSERT_TRUE(w.until([&] { return w.text("KeyAccelerate1Text") == "I"; }, 10));
    EXPECT_FALSE(w.engine.input().keyHeld(Key::W)) << "the key that was bound did nothing else";
    w.frames(1);
    w.save("controls_settings.png");

    // Escape is the screen's Back again once the key is bound; then the settings' Back and Resume.
    w.pushKey(SDL_SCANCODE_ESCAPE, true);
    w.pushKey(SDL_SCANCODE_ESCAPE, false);
    ASSERT_TRUE(w.until([&] { return !w.live("ControlsPanel"); }, 10));
    ASSERT_TRUE(pressButton(w.engine, "SettingsBackButton"));
    ASSERT_TRUE(pressButton(w.engine, "ResumeButton"));
    ASSERT_TRUE(w.until([&] { return !w.live("PausePanel"); }));

    // Up moves no vehicle now; I does.
    w.pushKey(SDL_SCANCODE_UP, true);
    ASSERT_TRUE(w.until([&] { return w.engine.input().keyHeld(Key::Up); }, 10));
    EXPECT_EQ(w.engine.input().vehicle().throttle, 0.0f);
    w.pushKey(SDL_SCANCODE_UP, false);
    w.pushKey(SDL_SCANCODE_I, true);
    EXPECT_TRUE(w.until([&] { return car->speed() > 3.0f; })) << "speed " << car->speed();
    EXPECT_FLOAT_EQ(w.engine.input().vehicle().throttle, 1.0f);
    w.pushKey(SDL_SCANCODE_I, false);
    EXPECT_TRUE(w.until([&] { return w.engine.input().vehicle().throttle == 0.0f; }, 10));
}
