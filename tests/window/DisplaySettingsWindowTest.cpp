// The settings' display screen in a real window: each row's choice is on the window at once and kept
// for the next start.
#include "WindowWorld.h"
#include "content/Scenes.h"
#include "platform/store/DisplayChoice.h"
#include "platform/ui/Ui.h"
#include "replay/RecordedGame.h"

using namespace eng;

namespace {

struct SizeOf {
    int w = 0, h = 0;
};
SizeOf windowSize(desktop::DesktopHost& host) {
    SizeOf s;
    SDL_GetWindowSize(host.window().sdl(), &s.w, &s.h);
    return s;
}

} // namespace

TEST(DisplaySettingsWindow, EachRowAppliesAtOnceAndTheNextStartOpensTheSame) {
    OFFROAD_NEED_DISPLAY();
    WindowWorld w;
    ASSERT_TRUE(w.host->ok());
    replay::registerRecordedGame(w.engine);
    w.engine.loadSceneNow(content::MainMenuScene);
    w.frames(2);
    ASSERT_TRUE(pressButton(w.engine, "SettingsButton"));
    w.frames(1);
    ASSERT_TRUE(pressButton(w.engine, "DisplayButton"));
    w.frames(1);
    SceneObject* screen = w.engine.findObject("DisplayPanel");
    ASSERT_TRUE(screen && screen->live());
    auto label = [&](const char* name) { return w.engine.findObject(name)->getComponent<Text>()->text; };
    EXPECT_EQ(label("DisplaySizeButtonText"), "Window size: 1280 x 720");

    ASSERT_TRUE(pressButton(w.engine, "DisplaySizeButton"));
    w.frames(2);
    EXPECT_EQ(label("DisplaySizeButtonText"), "Window size: 1600 x 900");
    EXPECT_EQ(windowSize(*w.host).w, 1600);
    EXPECT_EQ(windowSize(*w.host).h, 900);
    ASSERT_TRUE(pressButton(w.engine, "VsyncButton"));
    EXPECT_EQ(label("VsyncButtonText"), "Vsync: Off");
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
    ASSERT_TRUE(pressButton(w.engine, "FrameCapButton"));
    EXPECT_EQ(label("FrameCapButtonText"), "Frame cap: 30");
    EXPECT_EQ(w.host->frameCap(), 30);
    ASSERT_TRUE(pressButton(w.engine, "RenderScaleButton"));
    EXPECT_EQ(label("RenderScaleButtonText"), "Render scale: 90%");
    EXPECT_FLOAT_EQ(w.engine.renderSettings().playerScale, 0.9f);
    w.frames(1);
    w.save("display_settings.png");

    // Back closes the screen; the store keeps the lot.
    ASSERT_TRUE(pressButton(w.engine, "DisplayBackButton"));
    EXPECT_FALSE(screen->live());
    const DisplayChoice kept = DisplayChoice::load(w.engine.prefs());
    EXPECT_EQ(kept.width, 1600);
    EXPECT_FALSE(kept.vsync);
    EXPECT_EQ(kept.frameCap, 30);
    EXPECT_FLOAT_EQ(kept.renderScale, 0.9f);

    // The next start: a new window from what the store holds.
    w.host.reset();
    desktop::HostOptions o;
    o.window.hidden = true;
    o.suspendWhenUnfocused = false;
    o.display = DisplayChoice::load(w.engine.prefs());
    w.host = std::make_unique<desktop::DesktopHost>(w.engine, o);
    ASSERT_TRUE(w.host->ok()) << ::testing::PrintToString(w.engine.log().lines());
    EXPECT_EQ(windowSize(*w.host).w, 1600);
    EXPECT_EQ(windowSize(*w.host).h, 900);
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
    EXPECT_EQ(w.host->frameCap(), 30);
    EXPECT_FLOAT_EQ(w.engine.renderSettings().playerScale, 0.9f);
}
