#include "../play/TestScenes.h"

#include <gtest/gtest.h>

namespace {
// The water hazards ride on the test vehicle; the scene's lake is tagged "water".
struct Lake {
    eng::Engine engine;
    testscenes::LevelView v;
    eng::SceneObject* lake = nullptr;
    eng::AudioSource* splash = nullptr;
    // A null soundOn leaves the preference unset, which is how the absent case is made. The
    // preference and the level number are static or stored state, so both are set before the scene
    // loads.
    explicit Lake(const char* soundOn = "True") {
        testscenes::resetStatics();
        if (soundOn) engine.prefs().setString("SoundOn", soundOn);
        LockingManagementMountain::LevelNumberM = 2;
        testscenes::registerLevelScenes(engine);
        engine.loadSceneNow("GamePlay");
        engine.frame(0.02f);
        v = testscenes::LevelView::find(engine);
        lake = engine.findObject("Lake");
        splash = v.vehicle->getComponent<eng::AudioSource>();
    }
    // The level number is static and outlives the engine, so the statics are reset on the way out
    // as well as on the way in.
    ~Lake() { testscenes::resetStatics(); }
    bool overlayShown() { return engine.findObject("WaterSplashImage") != nullptr; }
    void driveIn() { testscenes::moveTo(engine, *v.vehicle, testscenes::kLakePosition); }
    void driveOut() {
        testscenes::moveTo(engine, *v.vehicle, testscenes::kLakePosition + glm::vec3(0, 0, 50));
    }
};
} // namespace

TEST(Water, EnteringSlowsTheGameAtOnceAndEndsTheAttemptHalfAGameSecondLater) {
    Lake l;
    EXPECT_FALSE(l.overlayShown()) << "hidden from the start";
    l.driveIn();
    EXPECT_FLOAT_EQ(l.engine.time().timeScale, 0.2f);
    EXPECT_EQ(l.v.gm->PanelName, "GamePlayPanel");
    // 0.49 game seconds is still play; 0.02 more makes 0.51, past the half second. At a time scale
    // of 0.2, half a game second is 2.5 real seconds.
    l.engine.runGameSeconds(0.5 - 0.01);
    EXPECT_EQ(l.v.gm->PanelName, "GamePlayPanel");
    l.engine.runGameSeconds(0.02);
    EXPECT_EQ(l.v.gm->PanelName, "GameOverPanel");
}

TEST(Water, TheOverlayShowsWhileInWaterAndTheSoundFollowsTheSwitch) {
    struct Case {
        const char* soundOn; // nullptr: absent
        bool sound;
    };
    // Absent, the level's sound settings store the default (on) before the first frame.
    for (Case c : {Case{"True", true}, Case{"False", false}, Case{nullptr, true}}) {
        SCOPED_TRACE(c.soundOn ? c.soundOn : "absent");
        Lake l(c.soundOn);
        l.driveIn();
        EXPECT_TRUE(l.overlayShown());
        EXPECT_EQ(l.splash->playCount(), c.sound ? 1 : 0);
        EXPECT_EQ(l.splash->isPlaying(), c.sound);
        l.driveOut();
        EXPECT_FALSE(l.overlayShown());
        EXPECT_FALSE(l.splash->isPlaying());
    }
}

TEST(Water, LeavingHidesTheOverlayButUndoesNeitherTheSlowDownNorTheGameOver) {
    Lake l;
    l.driveIn();
    l.driveOut();
    EXPECT_FLOAT_EQ(l.engine.time().timeScale, 0.2f);
    l.engine.runGameSeconds(0.5);
    EXPECT_EQ(l.v.gm->PanelName, "GameOverPanel");
    EXPECT_FALSE(l.overlayShown());
}

TEST(Water, OtherVolumesChangeNothing) {
    Lake l;
    // The volume stays where it is and only its tag changes, so the tag alone decides whether it
    // acts as water.
    l.lake->tag = "mud";
    l.driveIn();
    EXPECT_EQ(l.engine.time().timeScale, 1.0f);
    EXPECT_FALSE(l.overlayShown());
    EXPECT_EQ(l.splash->playCount(), 0);
    l.engine.runGameSeconds(1.0);
    EXPECT_EQ(l.v.gm->PanelName, "GamePlayPanel");
}

TEST(Water, EveryEntryStartsItsOwnGameOver) {
    Lake l;
    l.driveIn();
    l.driveOut();
    l.driveIn();
    auto* hazard = l.v.vehicle->getComponent<WaterCollision>();
    // Neither leaving nor entering again cancels the first sequence, so two run side by side and
    // both finish within the next half game second.
    EXPECT_EQ(hazard->runningSequences(), 2);
    l.engine.runGameSeconds(0.5);
    EXPECT_EQ(hazard->runningSequences(), 0);
    EXPECT_EQ(l.v.gm->PanelName, "GameOverPanel");
}
