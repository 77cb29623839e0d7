#include "WindowWorld.h"
#include "content/Scenes.h"
#include "replay/RecordedGame.h"

TEST(SplashWindow, DrawsTheTitleAndTheLogoOverItsPanel) {
    OFFROAD_NEED_DISPLAY();
    WindowWorld w;
    ASSERT_TRUE(w.host->ok());
    replay::registerRecordedGame(w.engine);
    w.engine.loadSceneNow(content::SplashScene);
    w.frames(3);
    ASSERT_EQ(w.host->captureWidth(), 1280);
    ASSERT_EQ(w.host->captureHeight(), 720);
    w.save("splash.png");

    const glm::ivec3 panel(26, 33, 41); // the splash panel's colour
    auto ink = [&](glm::ivec3 p) { return !near(p, panel, 12); };
    // Away from the pictures and words the panel covers the screen.
    EXPECT_EQ(w.count(20, 20, 200, 120, ink), 0);
    // The title "Off-Road Trails" across the middle at 68% of the height, in white.
    int title = w.count(340, 460, 940, 520, [](glm::ivec3 p) { return p.r > 200 && p.g > 200 && p.b > 200; });
    EXPECT_GT(title, 2000) << "white title pixels";
    // The wheel logo above it, tinted orange.
    int logo = w.count(540, 200, 740, 400,
                       [](glm::ivec3 p) { return p.r > 180 && p.g > 100 && p.g < 190 && p.b < 80; });
    EXPECT_GT(logo, 1500) << "orange logo pixels";
}
