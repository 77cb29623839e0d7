// A level played in the window from the menu, as a player meets it: the level button's interstitial
// over the level, the start lights, a pause with its video, and the finish. Neither the ad nor the
// pause takes anything from the countdown or the time driven.
#include "WindowWorld.h"
#include "content/LevelRun.h"
#include "content/Scenes.h"
#include "platform/render/desktop/GlRenderer.h"
#include "platform/ui/Ui.h"
#include "play/GameMaster.h"
#include "play/TimeCounter.h"
#include "replay/RecordedGame.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;

struct FlowWindow : WindowWorld {
    FlowWindow() { replay::registerRecordedGame(engine); }
    // Frames without drawing until `done` holds (false when it never does).
    template <class F> bool until(F done, int frames = 20000) {
        engine.setPresenter(nullptr);
        for (int i = 0; i < frames && !done(); ++i)
            engine.frame(kDt);
        engine.setPresenter(&host->renderer());
        return done();
    }
    GameMaster* gm() { return engine.first<GameMaster>(); }
    double secondsLeft() {
        auto* t = engine.first<TimeCounter>();
        return t->Minutes * 60.0 + t->Seconds;
    }
};

} // namespace

TEST(LevelFlowWindow, FromTheMenuThroughAnAdAPauseAndTheFinishTheClockLosesNothing) {
    OFFROAD_NEED_DISPLAY();
    FlowWindow w;
    ASSERT_TRUE(w.host->ok());
    w.engine.loadSceneNow(content::SplashScene);
    ASSERT_TRUE(w.until([&] { return w.engine.activeScene().name() == content::MainMenuScene; }));
    w.frames(2);
    ASSERT_TRUE(eng::pressButton(w.engine, "LevelsButton"));
    w.frames(1);
    eng::pressButton(w.engine, "FirstVisitOkButton");
    ASSERT_TRUE(eng::pressButton(w.engine, "Level1Button"));
    ASSERT_TRUE(w.until([&] { return w.engine.activeScene().name() == content::GamePlayScene; }));

    // The level button's interstitial still covers the level: it waits under it, drawn behind it.
    ASSERT_TRUE(w.engine.ads().shownAd().has_value()) << "the ad break's interstitial";
    w.frames(30);
    ASSERT_NE(w.gm(), nullptr);
    EXPECT_FALSE(w.gm()->clockStarted());
    EXPECT_DOUBLE_EQ(w.gm()->timeDriven(), 0.0);
    ASSERT_TRUE(w.until([&] { return !w.engine.ads().shownAd(); }));
    const double closedAt = w.engine.time().unscaledTime;
    ASSERT_TRUE(w.until([&] { return w.gm()->clockStarted(); }));
    EXPECT_NEAR(w.engine.time().unscaledTime - closedAt, 3.0, 2 * kDt) << "3, 2, 1, go after the ad";
    EXPECT_EQ(w.secondsLeft(), 45.0) << "all of the limit is left at the go";

    // Driving, then a pause with its video, then on again.
    ASSERT_TRUE(content::engageAutopilot(w.engine, 1));
    ASSERT_TRUE(w.until([&] { return w.gm()->timeDriven() >= 5.0; }));
    const double left = w.secondsLeft(), driven = w.gm()->timeDriven();
    ASSERT_TRUE(eng::pressButton(w.engine, "PauseButton"));
    w.frames(60);
    EXPECT_TRUE(w.until([&] { return w.engine.ads().shownAd().has_value(); }, 600)) << "the pause's video";
    w.frames(10);
    ASSERT_TRUE(w.until([&] { return !w.engine.ads().shownAd() && !w.engine.findObject("LoadingSplash"); }));
    w.frames(1);
    w.save("level_flow_paused.png");
    EXPECT_EQ(w.secondsLeft(), left) << "the pause cost no time";
    EXPECT_EQ(w.gm()->timeDriven(), driven);
    ASSERT_TRUE(eng::pressButton(w.engine, "ResumeButton"));

    // To the finish: the time taken is the time driven, and the countdown counted it alone.
    ASSERT_TRUE(w.until([&] { return w.gm()->PanelName != "GamePlayPanel"; }));
    ASSERT_EQ(w.gm()->PanelName, "LevelCompletPanel");
    const double total = w.gm()->timeDriven();
    EXPECT_GT(total, driven);
    EXPECT_LT(total, 45.0);
    EXPECT_NEAR(w.secondsLeft(), 45.0 - std::floor(total), 1.0) << "one tick a second of the time driven";
    w.frames(2);
    EXPECT_EQ(w.engine.prefs().getInt("BestTimeMs1"), int(std::llround(total * 1000.0)));
}
