#include "WindowWorld.h"
#include "content/Scenes.h"
#include "platform/store/PrefsStore.h"
#include "replay/RecordedGame.h"

#include <filesystem>
#include <unistd.h>

// A second copy of the game on the same saves: the player reads why nothing is saved, on top of the
// picture, until the notice is put away.
TEST(SaveNoticeWindow, ShowsWhyProgressCannotBeSaved) {
    OFFROAD_NEED_DISPLAY();
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("notice-window-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    eng::Log firstLog, log;
    auto first = eng::PrefsStore::open(dir / eng::PrefsStore::kFileName, firstLog);
    eng::EngineConfig config;
    config.headless = false;
    config.prefs = eng::PrefsStore::open(dir / eng::PrefsStore::kFileName, log);
    ASSERT_FALSE(config.prefs->notice().empty());
    eng::Engine engine(std::move(config));
    auto o = testHostOptions();
    eng::desktop::DesktopHost host(engine, o);
    ASSERT_TRUE(host.ok());
    replay::registerRecordedGame(engine);
    engine.loadSceneNow(content::SplashScene);
    for (int i = 0; i < 3; ++i)
        host.step(1.0f / 60.0f, i == 2);
    ASSERT_EQ(host.captureWidth(), 1280);
    EXPECT_TRUE(host.saveCapture(screenshotPath("save_notice.png")));

    // The splash panel fills the top of the screen; the notice's text lies over it there.
    const glm::ivec3 panel(26, 33, 41);
    int light = 0;
    for (int y = 15; y < 70; ++y)
        for (int x = 300; x < 980; ++x) {
            const std::size_t i = (std::size_t(y) * host.captureWidth() + x) * 4;
            const glm::ivec3 p(host.capture()[i], host.capture()[i + 1], host.capture()[i + 2]);
            light += p.r > 180 && p.g > 180 && p.b > 180 && !near(p, panel, 12);
        }
    EXPECT_GT(light, 300) << "the notice's words at the top of the window";
    first.reset();
    fs::remove_all(dir);
}
