#include "WindowWorld.h"
#include "platform/adnet/AdNetworks.h"
#include "platform/render/Camera.h"
#include "platform/ui/Ui.h"

#include <optional>

using namespace eng;

namespace {

struct AdWindow : WindowWorld {
    int presses = 0;
    AdWindow() {
        Scene& s = engine.activeScene();
        auto& cam = s.createObject("Main Camera").addComponent<Camera>();
        cam.backdrop = Backdrop::Colour;
        cam.backgroundColor = {0.9f, 0.9f, 0.9f, 1};
        auto& b = s.createObject("Under").addComponent<Button>();
        b.rect = {{0.5f, 0.5f}, {0, 0}, {400, 200}};
        b.onClick = [this] { ++presses; };
    }
    void tap(int x, int y) {
        for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
            SDL_Event e{};
            e.type = type;
            e.button.windowID = SDL_GetWindowID(host->window().sdl());
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
            SDL_PushEvent(&e);
            frames(1);
        }
        frames(1);
    }
};

} // namespace

TEST(AdOverlayWindow, AShownAdCoversTheScreenCountsDownAndClosesOnItsButton) {
    OFFROAD_NEED_DISPLAY();
    AdWindow w;
    ASSERT_TRUE(w.host->ok());
    adnet::AdNetworkB& video = w.engine.ads().b();
    video.initialize("desktop-test");
    // Loading takes frames to finish; the cap of 600 makes a video that never loads fail the next
    // assertion instead of hanging the test.
    for (int i = 0; i < 600 && !video.isReady(); ++i)
        w.frames(1);
    ASSERT_TRUE(video.isReady());
    std::optional<adnet::ShowResult> result;
    video.show([&](adnet::ShowResult r) { result = r; });
    w.frames(2);
    ASSERT_TRUE(w.engine.ads().shownAd());
    w.save("ad.png");

    // Dark over the whole light scene, with the white title at the top.
    int dark = w.count(0, 0, 1280, 720, [](glm::ivec3 p) { return p.r < 80 && p.g < 80 && p.b < 90; });
    // Seven tenths of 1280 by 720 is 645120 pixels, which leaves room for the title, the button
    // and other bright parts.
    EXPECT_GT(dark, 1280 * 720 * 7 / 10);
    EXPECT_GT(w.count(340, 60, 940, 150, [](glm::ivec3 p) { return p.r > 220 && p.g > 220 && p.b > 220; }),
              1500);

    // Nothing under it takes a touch.
    w.tap(640, 360);
    EXPECT_EQ(w.presses, 0);
    ASSERT_TRUE(w.engine.ads().shownAd());

    // The close button, top right, closes it early: a skipped video.
    w.tap(1280 - 107, 60);
    w.frames(2);
    EXPECT_FALSE(w.engine.ads().shownAd());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, adnet::ShowResult::Skipped);
    w.tap(640, 360);
    EXPECT_EQ(w.presses, 1) << "the scene answers again once the ad is gone";
}
