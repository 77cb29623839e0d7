#include "TestScenes.h"
#include "platform/adnet/AdNetworks.h"

#include <gtest/gtest.h>

using testscenes::isActive;
using testscenes::LevelView;
using testscenes::text;

namespace {

// The names serve both as values of PanelName and as names of the scene objects, so the two must
// stay in step.
const char* const kPanels[] = {"GamePlayPanel", "PausePanel", "GameOverPanel", "LevelCompletPanel"};

struct GameMasterTest : ::testing::Test {
    eng::Engine engine;

    void SetUp() override { testscenes::resetStatics(); }
    void TearDown() override { testscenes::resetStatics(); }

    // No frame runs here, so the vehicle is missing from the returned view until the caller runs
    // one and looks again.
    LevelView load(int level = 5) {
        LockingManagementMountain::LevelNumberM = level;
        testscenes::registerLevelScenes(engine);
        engine.loadSceneNow("GamePlay");
        return LevelView::find(engine);
    }

    // The one panel of the four that is active, or "" / "several".
    std::string shownPanel() {
        // Empty means none found yet; a second match turns the result into "several" and a third
        // leaves it there, so an overlap of panels fails a comparison with a single name.
        std::string shown;
        for (const char* p : kPanels)
            if (isActive(engine, p)) shown = shown.empty() ? p : "several";
        return shown;
    }

    bool allMuted() {
        for (auto* s : engine.all<eng::AudioSource>())
            if (!s->mute) return false;
        return true;
    }
    bool noneMuted() {
        for (auto* s : engine.all<eng::AudioSource>())
            if (s->mute) return false;
        return true;
    }
};

} // namespace

TEST_F(GameMasterTest, CreationAppliesTheMusicAndSoundSwitchesButLeavesItsOwnMusicToTheMusicSwitch) {
    struct Case {
        const char* music;
        const char* sound;
        bool musicPlays;
        bool effectsOn;
    };
    // An absent key counts as off, like "False".
    for (Case c : {Case{"True", "True", true, true}, Case{"False", "True", false, true},
                   Case{"True", "False", true, false}, Case{nullptr, nullptr, false, false}}) {
        SCOPED_TRACE(std::string(c.music ? c.music : "absent") + "/" + (c.sound ? c.sound : "absent"));
        eng::Engine e;
        testscenes::resetStatics();
        // The switches are stored before the load because they are applied on creation; no frame
        // runs before the checks.
        if (c.music) e.prefs().setString("MusicOn", c.music);
        if (c.sound) e.prefs().setString("SoundOn", c.sound);
        testscenes::registerLevelScenes(e);
        e.loadSceneNow("GamePlay");
        auto* music = e.findObject("GameManager")->getComponent<eng::AudioSource>();
        auto* chime = e.findObject("Checkpoint")->getComponent<eng::AudioSource>();
        EXPECT_EQ(music->isPlaying(), c.musicPlays);
        EXPECT_TRUE(music->enabled()) << "the sound switch never touches the GameManager's own source";
        EXPECT_EQ(chime->enabled(), c.effectsOn);
    }
}

TEST_F(GameMasterTest, OnlyTheDrivingScenesSwitchTheirEnvironmentOn) {
    for (const char* sceneName : {"GamePlay", "Challenge", "Hill"}) {
        eng::Engine e;
        testscenes::resetStatics();
        // The same builder serves the three names, so just the scene's name can make the
        // difference.
        e.addScene(sceneName, [](eng::Scene& s) { testscenes::buildDrivingScene(s); });
        e.loadSceneNow(sceneName);
        EXPECT_EQ(e.findObject("EnvGameplay") != nullptr, std::string(sceneName) != "Hill") << sceneName;
        EXPECT_TRUE(e.log().contains(sceneName)) << "the controller logs the scene's name";
    }
}

TEST_F(GameMasterTest, StartTakesTheLevelAndEntersThePlayState) {
    engine.time().timeScale = 0.01f; // as a previous attempt leaves it
    auto v = load(7);
    EXPECT_EQ(engine.time().timeScale, 1.0f) << "creation restores normal time";
    engine.frame(1.0f / 60.0f);
    EXPECT_EQ(v.gm->level, 7);
    EXPECT_EQ(v.gm->PanelName, "GamePlayPanel");
    EXPECT_TRUE(v.gm->togle);
    EXPECT_FALSE(isActive(engine, "LoadingSplash"));
    EXPECT_EQ(shownPanel(), "GamePlayPanel");
    EXPECT_EQ(text(engine, "TimerTex"), "16:39") << "1000 s less one frame";
    EXPECT_EQ(text(engine, "DamageText"), "100");
}

TEST_F(GameMasterTest, StartLaunchesTheVideoAndMediationNetworks) {
    auto v = load();
    engine.frame(0.02f);
    auto& ads = engine.ads();
    EXPECT_TRUE(ads.b().isInitialized());
    EXPECT_EQ(ads.b().gameId(), v.gm->networkBGameId);
    EXPECT_TRUE(ads.c().isStarted());
    EXPECT_EQ(ads.c().publisherId(), "");
    EXPECT_EQ(ads.c().flags(), 0);
    EXPECT_EQ(ads.c().counters().loadRequests, 1) << "one interstitial fetched";
}

TEST_F(GameMasterTest, OnlyPauseAndLevelCompleteAskForAVideo) {
    struct Case {
        const char* path;
        int videos;
    };
    for (Case c : {Case{"PausePanel", 1}, Case{"LevelCompletPanel", 1}, Case{"GameOverPanel", 0}}) {
        SCOPED_TRACE(c.path);
        eng::Engine e;
        testscenes::resetStatics();
        testscenes::registerLevelScenes(e);
        e.loadSceneNow("GamePlay");
        e.frame(0.05f);
        auto* gm = e.first<GameMaster>();
        if (std::string(c.path) == "PausePanel")
            gm->PausedHere();
        else
            gm->PanelName = c.path;
        e.runFrames(15, 0.05f); // 0.75 s: the overlay alone
        EXPECT_EQ(e.ads().b().counters().showsRequested, 0);
        e.runFrames(2, 0.05f);
        EXPECT_EQ(e.ads().b().counters().showsRequested, c.videos);
        EXPECT_EQ(e.ads().b().counters().adsShown, c.videos) << "the video network was ready by then";
    }
}

TEST_F(GameMasterTest, ClockShowsFlooredMinutesAndSignedRemainderWithTwoDigits) {
    struct Case {
        float timeLeft;
        const char* shown;
    };
    auto v = load();
    engine.frame(0.0f);
    for (Case c : {Case{59.9f, "00:59"}, Case{119.9f, "01:59"}, Case{60.0f, "01:00"}, Case{0.5f, "00:00"},
                   Case{6000.0f, "100:00"}, Case{-0.5f, "-01:-01"}, Case{-59.5f, "-01:-60"},
                   Case{-5.0f, "-01:-05"}, Case{-65.0f, "-02:-05"}, Case{-120.0f, "-02:00"}}) {
        v.gm->TimeLeft = c.timeLeft;
        engine.frame(0.0f);
        EXPECT_EQ(text(engine, "TimerTex"), c.shown) << c.timeLeft;
    }
}

TEST_F(GameMasterTest, ClockRunsOnPastZeroWithoutEndingTheAttempt) {
    auto v = load();
    engine.frame(0.0f);
    v.gm->TimeLeft = 1.0f;
    engine.runFrames(8, 0.25f);
    EXPECT_EQ(v.gm->PanelName, "GamePlayPanel");
    EXPECT_EQ(text(engine, "TimerTex"), "-01:-01");
}

TEST_F(GameMasterTest, LevelCompleteUnlocksTheNextLevelButNotAfterTheLastOrTheGarageDrive) {
    struct Case {
        int level;
        int unlocked; // 0: none
    };
    for (Case c : {Case{1, 2}, Case{5, 6}, Case{27, 28}, Case{28, 0}, Case{29, 0}}) {
        SCOPED_TRACE(c.level);
        eng::Engine e;
        testscenes::resetStatics();
        LockingManagementMountain::LevelNumberM = c.level;
        testscenes::registerLevelScenes(e);
        e.loadSceneNow("GamePlay");
        e.frame(0.02f);
        for (int n = 1; n <= 31; ++n)
            ASSERT_FALSE(e.prefs().hasKey("ML" + std::to_string(n)));
        e.first<GameMaster>()->PanelName = "LevelCompletPanel";
        e.frame(0.02f);
        for (int n = 1; n <= 31; ++n) {
            const std::string key = "ML" + std::to_string(n);
            EXPECT_EQ(e.prefs().hasKey(key), n == c.unlocked) << key;
            if (n == c.unlocked) {
                EXPECT_EQ(e.prefs().getInt(key), 1);
            }
        }
    }
}

TEST_F(GameMasterTest, GameOverShowsTheOverlayFor2Point8SecondsThenLeavesTheGameAlmostStill) {
    auto v = load();
    engine.frame(0.05f);
    engine.time().timeScale = 0.2f; // as water leaves it
    v.gm->PanelName = "GameOverPanel";
    engine.frame(0.05f);
    EXPECT_EQ(shownPanel(), "GameOverPanel");
    EXPECT_TRUE(allMuted());
    // Time goes back to normal for the length of the overlay, even from the 0.2 set above.
    EXPECT_EQ(engine.time().timeScale, 1.0f);
    EXPECT_TRUE(isActive(engine, "LoadingSplash"));
    EXPECT_FALSE(v.gm->togle);
    engine.runFrames(55, 0.05f); // 2.75 s
    EXPECT_TRUE(isActive(engine, "LoadingSplash"));
    EXPECT_EQ(engine.time().timeScale, 1.0f);
    engine.runFrames(1, 0.05f); // 2.8 s
    EXPECT_FALSE(isActive(engine, "LoadingSplash"));
    EXPECT_FLOAT_EQ(engine.time().timeScale, 0.01f);
    EXPECT_EQ(v.gm->runningSequences(), 0);
    EXPECT_EQ(shownPanel(), "GameOverPanel");
}

// Resuming before the pause's break is over used to leave the game at a hundredth of its speed once
// the break ended; a player who resumed is driving and drives at normal time.
TEST_F(GameMasterTest, PauseShowsTheBalanceAndResumeInsideTheSequenceDrivesOnAtNormalTime) {
    auto v = load();
    engine.frame(0.05f);
    v.counter->score = 340;
    ASSERT_TRUE(eng::pressButton(engine, "PauseButton"));
    EXPECT_TRUE(allMuted());
    EXPECT_TRUE(isActive(engine, "LoadingSplash"));
    engine.frame(0.05f);
    EXPECT_EQ(shownPanel(), "PausePanel");
    EXPECT_EQ(text(engine, "PauseCoinsText"), "340");
    engine.runFrames(20, 0.05f); // 1 s into the sequence
    engine.ads().closeShownAd(); // the player closes the break's video
    ASSERT_TRUE(eng::pressButton(engine, "ResumeButton"));
    EXPECT_TRUE(noneMuted());
    EXPECT_EQ(v.gm->PanelName, "GamePlayPanel");
    EXPECT_TRUE(v.gm->togle);
    engine.frame(0.05f);
    EXPECT_EQ(shownPanel(), "GamePlayPanel");
    EXPECT_EQ(engine.time().timeScale, 1.0f);
    engine.runFrames(40, 0.05f); // 2.8 s after the pause
    EXPECT_FLOAT_EQ(engine.time().timeScale, 1.0f) << "the ended break leaves the resumed game alone";
    EXPECT_FALSE(isActive(engine, "LoadingSplash"));
}

TEST_F(GameMasterTest, PauseFreezesTheVehicleInPlaceAndResumeLetsItGo) {
    auto v = load();
    engine.frame(0.02f);
    v = LevelView::find(engine); // the vehicle is spawned at start
    auto* body = v.vehicle->getComponent<eng::Rigidbody>();
    body->setVelocity({10, 0, 0});
    engine.runFrames(5, 0.02f);
    ASSERT_GT(body->velocity().x, 9.0f);
    ASSERT_TRUE(eng::pressButton(engine, "PauseButton"));
    EXPECT_TRUE(body->isKinematic());
    engine.frame(0.02f);
    const glm::vec3 held = v.vehicle->transform().position();
    // Closing the settings over the pause brings time back, but not the vehicle.
    ASSERT_TRUE(eng::pressButton(engine, "SettingsButton"));
    ASSERT_TRUE(eng::pressButton(engine, "SettingsBackButton"));
    EXPECT_EQ(engine.time().timeScale, 1.0f);
    engine.runFrames(50, 0.02f);
    EXPECT_EQ(v.vehicle->transform().position(), held);
    EXPECT_TRUE(body->isKinematic());
    ASSERT_TRUE(testscenes::runWhileAnAdShows(engine, 0.02f));
    ASSERT_TRUE(eng::pressButton(engine, "ResumeButton"));
    EXPECT_FALSE(body->isKinematic());
    EXPECT_EQ(v.vehicle->transform().position(), held) << "released where it stood";
    body->setVelocity({10, 0, 0});
    engine.runFrames(5, 0.02f);
    EXPECT_GT(v.vehicle->transform().position().x, held.x);
}

TEST_F(GameMasterTest, ASceneWithoutAVehicleStillPausesAndResumes) {
    auto v = load();
    engine.frame(0.02f);
    v = LevelView::find(engine); // the vehicle is spawned at start
    v.vehicle->destroyNow();
    v.gm->PausedHere();
    EXPECT_EQ(v.gm->PanelName, "PausePanel");
    engine.frame(0.02f);
    v.gm->Resume();
    EXPECT_EQ(v.gm->PanelName, "GamePlayPanel");
    EXPECT_TRUE(engine.log().contains("GameMaster: no vehicle with a rigid body to freeze"));
    EXPECT_TRUE(engine.log().contains("GameMaster: no vehicle with a rigid body to release"));
}

TEST_F(GameMasterTest, ResumeOutsideThePausePanelKeepsThePanel) {
    auto v = load();
    engine.frame(0.05f);
    v.gm->PanelName = "GameOverPanel";
    // This frame starts the game-over break, which turns togle off; the true value checked below
    // therefore comes from Resume.
    engine.frame(0.05f);
    v.gm->Resume();
    EXPECT_EQ(v.gm->PanelName, "GameOverPanel");
    EXPECT_TRUE(v.gm->togle);
}

TEST_F(GameMasterTest, ALaterEndStateSwitchesPanelsWithoutASecondSequence) {
    for (auto order :
         {std::pair{"LevelCompletPanel", "GameOverPanel"}, std::pair{"GameOverPanel", "LevelCompletPanel"}}) {
        SCOPED_TRACE(order.first);
        eng::Engine e;
        testscenes::resetStatics();
        testscenes::registerLevelScenes(e);
        e.loadSceneNow("GamePlay");
        e.frame(0.05f);
        auto* gm = e.first<GameMaster>();
        gm->PanelName = order.first;
        e.frame(0.05f);
        ASSERT_EQ(gm->runningSequences(), 1);
        gm->PanelName = order.second;
        e.frame(0.05f);
        EXPECT_TRUE(e.findObject(order.second));
        EXPECT_FALSE(e.findObject(order.first));
        EXPECT_EQ(gm->runningSequences(), 1);
    }
}

TEST_F(GameMasterTest, SettingsStopTimeAndSilenceTheSceneUntilClosed) {
    auto v = load();
    engine.frame(0.05f);
    // Straight from play: the controller's own operations (the HUD offers them from the pause).
    v.gm->SettingClicked();
    EXPECT_EQ(engine.time().timeScale, 0.0f);
    EXPECT_TRUE(allMuted());
    EXPECT_EQ(v.gm->PanelName, "GamePlayPanel");
    const float clock = v.gm->TimeLeft;
    engine.runFrames(30, 0.05f);
    EXPECT_EQ(v.gm->TimeLeft, clock) << "no game time passes while the settings are open";
    v.gm->SettingBackClicked();
    EXPECT_EQ(engine.time().timeScale, 1.0f);
    EXPECT_TRUE(noneMuted());
}

TEST_F(GameMasterTest, RestartReloadsTheSameSceneWithTheSameLevel) {
    auto v = load(9);
    engine.frame(0.05f);
    v.gm->PanelName = "GameOverPanel";
    engine.runFrames(80, 0.05f);
    auto* listener = engine.findObject("GameManager")->getComponent<eng::AudioListener>();
    listener->setEnabled(false);
    eng::Ref<GameMaster> old = v.gm;
    ASSERT_TRUE(eng::pressButton(engine, "GameOverRestartButton"));
    EXPECT_TRUE(listener->enabled());
    EXPECT_EQ(engine.time().timeScale, 1.0f);
    EXPECT_TRUE(engine.loadPending());
    engine.runFrames(5, 0.05f);
    EXPECT_FALSE(old) << "the old scene is gone";
    EXPECT_EQ(engine.activeScene().name(), "GamePlay");
    EXPECT_EQ(LockingManagementMountain::LevelNumberM, 9);
    EXPECT_EQ(engine.first<GameMaster>()->level, 9);
}

TEST_F(GameMasterTest, MenuBackRunsTheAdBreakAndLoadsTheMainMenuFourSecondsLater) {
    for (bool facade : {true, false}) {
        SCOPED_TRACE(facade ? "with the ad facade" : "without the ad facade");
        eng::Engine e;
        testscenes::resetStatics();
        testscenes::registerLevelScenes(e);
        e.loadSceneNow("GamePlay");
        e.frame(0.05f);
        if (!facade) e.findObject("AdManager")->destroyNow();
        e.time().timeScale = 0.5f; // as the finish leaves it
        ASSERT_TRUE(eng::pressButton(e, "PauseButton"));
        e.runFrames(60, 0.05f);
        ASSERT_FLOAT_EQ(e.time().timeScale, 0.01f);
        ASSERT_TRUE(eng::pressButton(e, "PauseMenuButton"));
        EXPECT_EQ(e.time().timeScale, 1.0f);
        EXPECT_TRUE(e.findObject("LoadingSplash"));
        e.runFrames(79, 0.05f); // 3.95 s
        EXPECT_EQ(e.activeScene().name(), "GamePlay");
        e.runFrames(1, 0.05f);
        EXPECT_EQ(e.activeScene().name(), "MainMenu");
        EXPECT_EQ(e.log().contains("AdManager is missing: the ad break goes on without an interstitial"),
                  !facade);
    }
}

TEST_F(GameMasterTest, NextPlaysTheFollowingLevelInTheSameScene) {
    auto v = load(14);
    engine.frame(0.05f);
    v.gm->PanelName = "LevelCompletPanel";
    engine.runFrames(60, 0.05f);
    ASSERT_TRUE(testscenes::runWhileAnAdShows(engine, 0.05f)); // no button is reached under the video
    ASSERT_TRUE(eng::pressButton(engine, "NextButton"));
    EXPECT_EQ(LockingManagementMountain::LevelNumberM, 15);
    engine.runFrames(5, 0.05f);
    EXPECT_EQ(engine.activeScene().name(), "GamePlay") << "level 15 after 14 stays in the scene it was in";
    EXPECT_EQ(engine.sceneLoads(), 2);
    auto* gm = engine.first<GameMaster>();
    EXPECT_EQ(gm->level, 15);
    engine.runFrames(100, 0.05f);
    EXPECT_EQ(engine.sceneLoads(), 2) << "the reload ended the old ad break before its load";
    EXPECT_FALSE(engine.log().containsSubstring("Scene load failed"));
}

// A slow device: the background reload has not replaced the scene when the ad break ends.
TEST(GameMasterSlowReload, NextLoadsTheBuildIndexWhenNoSceneHasThatName) {
    testscenes::resetStatics();
    eng::EngineConfig config;
    config.backgroundLoadFrames = 1'000'000;
    eng::Engine engine(std::move(config));
    LockingManagementMountain::LevelNumberM = 3;
    testscenes::registerLevelScenes(engine);
    engine.loadSceneNow("GamePlay");
    engine.frame(0.05f);
    engine.first<GameMaster>()->Next();
    engine.runFrames(81, 0.05f);
    // The new level waits under the break's interstitial.
    ASSERT_TRUE(testscenes::runWhileAnAdShows(engine, 0.05f));
    engine.frame(0.05f);
    EXPECT_EQ(engine.sceneLoads(), 2);
    EXPECT_EQ(engine.activeScene().name(), "GamePlay");
    EXPECT_EQ(engine.first<GameMaster>()->level, 4);
    EXPECT_FALSE(engine.log().containsSubstring("Scene load failed"));
    EXPECT_TRUE(engine.log().contains("GameMaster: loading build index 1 (no scene has that name)"));
    testscenes::resetStatics();
}

TEST_F(GameMasterTest, AdBreakTargetIsAScenesNameFirstThenABuildIndex) {
    struct Case {
        const char* target;
        const char* loaded; // nullptr: stays, with a logged failure
    };
    for (Case c : {Case{"MainMenu", "MainMenu"}, Case{"0", "MainMenu"}, Case{"1", "GamePlay"},
                   Case{"7", nullptr}, Case{"-1", nullptr}, Case{"1x", nullptr}, Case{"", nullptr}}) {
        SCOPED_TRACE(c.target);
        eng::Engine e;
        testscenes::resetStatics();
        testscenes::registerLevelScenes(e);
        e.loadSceneNow("GamePlay");
        e.frame(0.05f);
        auto* gm = e.first<GameMaster>();
        gm->startSequence(gm->AdShow(c.target));
        e.runFrames(81, 0.05f);
        EXPECT_EQ(e.sceneLoads(), c.loaded ? 2 : 1);
        EXPECT_EQ(e.activeScene().name(), c.loaded ? c.loaded : "GamePlay");
        EXPECT_EQ(e.log().containsSubstring("Scene load failed"), c.loaded == nullptr);
    }
}

TEST_F(GameMasterTest, RateOpensTheStorePageAndContinueRestoresNormalTime) {
    auto v = load();
    engine.frame(0.05f);
    v.gm->PanelName = "LevelCompletPanel";
    engine.runFrames(60, 0.05f);
    ASSERT_FLOAT_EQ(engine.time().timeScale, 0.01f);
    ASSERT_TRUE(eng::pressButton(engine, "RateButton"));
    ASSERT_EQ(engine.app().openedUrls().size(), 1u);
    EXPECT_EQ(engine.app().openedUrls().front(), v.gm->storePageUrl);
    ASSERT_TRUE(eng::pressButton(engine, "KeepDrivingButton"));
    EXPECT_EQ(engine.time().timeScale, 1.0f);
}
