#include "TestScenes.h"

#include <gtest/gtest.h>

namespace {
struct Finish {
    eng::Engine engine;
    testscenes::LevelView v;
    eng::SceneObject* dest = nullptr;
    explicit Finish(int playerCoins = -1) {
        testscenes::resetStatics();
        if (playerCoins >= 0) engine.prefs().setInt("PlayerCoins", playerCoins);
        LockingManagementMountain::LevelNumberM = 3;
        testscenes::registerLevelScenes(engine);
        engine.loadSceneNow("GamePlay");
        engine.frame(0.02f);
        v = testscenes::LevelView::find(engine);
        dest = engine.findObject("Destination");
    }
    ~Finish() { testscenes::resetStatics(); }
    // Over the whole route first, unless told otherwise: only then does the finish count.
    void driveIn(bool route = true) {
        if (route) testscenes::passRoute(engine, *v.vehicle, *v.checkpoint);
        testscenes::moveTo(engine, *v.vehicle, dest->transform().position());
    }
    void driveOut() {
        testscenes::moveTo(engine, *v.vehicle, dest->transform().position() + glm::vec3(0, 0, 30));
    }
};
} // namespace

TEST(Destination, DrivingInSlowsTheGamePaysTenHidesTheCheckpointsAndCompletesASecondLater) {
    Finish f(40);
    EXPECT_EQ(f.v.finish->playerCoins(), 40);
    f.driveIn();
    EXPECT_EQ(f.engine.log().count("Enter"), 1u);
    EXPECT_EQ(f.engine.time().timeScale, 0.5f);
    EXPECT_EQ(f.engine.prefs().getInt("PlayerCoins"), 50);
    EXPECT_EQ(f.v.finish->playerCoins(), 50);
    EXPECT_FALSE(f.engine.findObject("Checkpoints"));
    EXPECT_TRUE(f.engine.findObject("Checkpoint")) << "only the visuals go; the route goes on";
    // The checks at 0.99 s and 1.01 s after the entry bracket the one-second delay.
    f.engine.runGameSeconds(1.0 - 0.01);
    EXPECT_EQ(f.v.gm->PanelName, "GamePlayPanel");
    f.engine.runGameSeconds(0.02);
    EXPECT_EQ(f.v.gm->PanelName, "LevelCompletPanel");
}

TEST(Destination, AFreshInstallStartsThePlayerCoinsFromZero) {
    Finish f;
    f.driveIn();
    EXPECT_EQ(f.engine.prefs().getInt("PlayerCoins"), 10);
}

TEST(Destination, EveryEntryPaysAndStartsItsOwnCompletion) {
    Finish f(0);
    f.driveIn();
    f.driveOut();
    f.driveIn();
    EXPECT_EQ(f.engine.log().count("Enter"), 2u);
    EXPECT_EQ(f.engine.prefs().getInt("PlayerCoins"), 20);
    // The second entry comes before the first sequence has ended, so both run side by side.
    EXPECT_EQ(f.v.finish->runningSequences(), 2);
    f.engine.runGameSeconds(1.5);
    EXPECT_EQ(f.v.finish->runningSequences(), 0);
    EXPECT_EQ(f.v.gm->PanelName, "LevelCompletPanel");
}

TEST(Destination, OtherCollidersAreIgnored) {
    Finish f(40);
    auto& stranger = testscenes::addStranger(f.engine, "", {0, 0, 300});
    testscenes::moveTo(f.engine, stranger, f.dest->transform().position());
    EXPECT_EQ(f.engine.log().count("Enter"), 0u);
    EXPECT_EQ(f.engine.prefs().getInt("PlayerCoins"), 40);
    EXPECT_EQ(f.engine.time().timeScale, 1.0f);
    EXPECT_TRUE(f.engine.findObject("Checkpoints"));
}

TEST(Destination, BeforeEveryCheckpointWasPassedItSaysHowManyAreMissingAndTheDriveGoesOn) {
    Finish f(40);
    ASSERT_GT(f.v.checkpoint->required, 2);
    struct Case {
        int passed;
        std::string line;
    };
    const int required = f.v.checkpoint->required;
    for (const Case& c : {Case{0, std::to_string(required) + " checkpoints missing"},
                          Case{required - 1, "1 checkpoint missing"}}) {
        SCOPED_TRACE(c.passed);
        while (f.v.checkpoint->passes < c.passed)
            testscenes::passCheckpoint(f.engine, *f.v.vehicle, f.v.checkpoint->object());
        f.driveIn(false);
        EXPECT_EQ(testscenes::text(f.engine, "MissingCheckpointsText"), c.line);
        EXPECT_EQ(f.engine.log().count("Destination: " + c.line), 1u);
        EXPECT_EQ(f.engine.log().count("Enter"), 0u);
        EXPECT_EQ(f.engine.time().timeScale, 1.0f);
        EXPECT_EQ(f.engine.prefs().getInt("PlayerCoins"), 40);
        EXPECT_TRUE(f.engine.findObject("Checkpoints"));
        f.driveOut();
    }
    f.engine.runGameSeconds(f.v.finish->missingShownSeconds + 0.1);
    EXPECT_FALSE(f.engine.findObject("MissingCheckpointsText")) << "the line goes after a while";
    EXPECT_EQ(f.v.gm->PanelName, "GamePlayPanel");

    f.driveIn();
    EXPECT_EQ(f.engine.log().count("Enter"), 1u);
    f.engine.runGameSeconds(1.1);
    EXPECT_EQ(f.v.gm->PanelName, "LevelCompletPanel");
}
