#include "TestScenes.h"

#include <gtest/gtest.h>

namespace {

struct Level {
    eng::Engine engine;
    testscenes::LevelView v;
    testscenes::Layout layout;
    explicit Level(int level, int storedVehicle = -100) {
        testscenes::resetStatics();
        // Level number and stored vehicle must be in place before the load, because the spawner
        // chooses from them as the scene starts; v is filled after the first frame, when the
        // vehicle exists. The -100 stands for a key that is not written at all.
        LockingManagementMountain::LevelNumberM = level;
        if (storedVehicle != -100) engine.prefs().setInt("currentVehicle", storedVehicle);
        testscenes::registerLevelScenes(engine, layout);
        engine.loadSceneNow("GamePlay");
        engine.frame(0.02f);
        v = testscenes::LevelView::find(engine);
    }
    ~Level() { testscenes::resetStatics(); }
    glm::vec3 entry(int k) { return engine.findObject("Spawn" + std::to_string(k))->transform().position(); }
};

} // namespace

TEST(VehicleSpawner, TheLevelPicksItsStartAndEndEntries) {
    struct Case {
        int level;
        int currentLevel;
        // Numbers of the Spawn objects. For levels 1 to 14 the start is level - 1 and the end lies
        // 16 further on: level 3 goes from 2 to 18. Level 17 has 17 - 14 = 3 as its currentLevel
        // and shares those entries.
        int start, end;
        bool logged;
    };
    // Past 29 (Next after the garage drive) and below 1 the table has no row: the garage drive's
    // entries stand in.
    for (Case c : {Case{1, 1, 0, 16, false}, Case{3, 3, 2, 18, false}, Case{14, 14, 13, 29, false},
                   Case{17, 3, 2, 18, false}, Case{28, 14, 13, 29, false}, Case{29, 15, 14, 15, false},
                   Case{30, 16, 14, 15, true}, Case{45, 31, 14, 15, true}, Case{0, 0, 14, 15, true}}) {
        SCOPED_TRACE(c.level);
        Level l(c.level);
        EXPECT_EQ(l.v.spawner->currentLevel, c.currentLevel);
        ASSERT_TRUE(l.v.vehicle);
        EXPECT_EQ(l.v.spawner->currentSpawnpoint.get(),
                  l.engine.findObject("Spawn" + std::to_string(c.start)));
        EXPECT_EQ(l.v.vehicle->transform().position(), l.entry(c.start));
        EXPECT_EQ(l.engine.findObject("Destination")->transform().position(), l.entry(c.end));
        // The message carries the level number as it was set, 45 for instance, and not the
        // currentLevel of 31.
        EXPECT_EQ(l.engine.log().containsSubstring("VehicleSpawner: level " + std::to_string(c.level) +
                                                   " is not in the level table"),
                  c.logged);
    }
}

TEST(VehicleSpawner, TheVehicleTakesTheSpawnPointsRotationAndTheCameraFollowsIt) {
    Level l(4);
    ASSERT_TRUE(l.v.vehicle);
    const auto& at = l.engine.findObject("Spawn3")->transform();
    EXPECT_NEAR(glm::dot(l.v.vehicle->transform().rotation(), at.rotation()), 1.0f, 1e-6f);
    EXPECT_EQ(l.engine.first<eng::VehicleCamera>()->target(), l.v.vehicle);
    EXPECT_EQ(l.engine.findObject("Destination")->transform().rotation(), glm::quat(1, 0, 0, 0))
        << "the destination only moves";
}

TEST(VehicleSpawner, TheStoredVehicleIsSpawnedAndAnUnknownOneFallsBackToTheFirst) {
    struct Case {
        int stored; // -100: absent
        const char* spawned;
        bool logged;
    };
    // 2 and -1 lie just outside the valid indices 0 and 1 of the two vehicles.
    for (Case c : {Case{-100, "Vehicle0", false}, Case{0, "Vehicle0", false}, Case{1, "Vehicle1", false},
                   Case{2, "Vehicle0", true}, Case{-1, "Vehicle0", true}}) {
        SCOPED_TRACE(c.stored);
        Level l(2, c.stored);
        ASSERT_TRUE(l.v.vehicle);
        EXPECT_EQ(l.v.vehicle->name, c.spawned);
        EXPECT_EQ(l.engine.log().containsSubstring("not among the 2 selectable vehicles; spawning vehicle 0"),
                  c.logged);
        // Finding one object by its tag would not reveal a second, so the whole scene is counted.
        int players = 0;
        for (auto* o : l.engine.activeScene().objects())
            players += o->tag == "Player";
        EXPECT_EQ(players, 1);
    }
}

TEST(VehicleSpawner, DistanceFollowsTheCheckpointEveryFrame) {
    Level l(5);
    auto& dest = l.engine.findObject("Destination")->transform();
    EXPECT_FLOAT_EQ(l.v.spawner->distance,
                    glm::distance(l.v.checkpoint->transform().position(), dest.position()));
    l.v.checkpoint->transform().setPosition(dest.position() + glm::vec3(0, 0, 3));
    l.engine.frame(0.02f);
    EXPECT_FLOAT_EQ(l.v.spawner->distance, 3.0f);
}

TEST(VehicleSpawner, WithoutCheckpointOrDestinationTheGoalIsNeverNear) {
    testscenes::resetStatics();
    eng::Engine engine;
    testscenes::registerLevelScenes(engine);
    engine.loadSceneNow("GamePlay");
    auto* spawner = engine.first<VehicleSpawner>();
    spawner->chekPoint.reset();
    engine.runFrames(3, 0.02f);
    EXPECT_GT(spawner->distance, 1e30f);
    EXPECT_EQ(
        engine.log().count("VehicleSpawner on 'Checkpoint': chekPoint or Destination is not set; no goal "
                           "check"),
        1u);
    testscenes::resetStatics();
}

TEST(VehicleSpawner, ADestinationEnteringCompletesTheLevelOnlyNearTheCheckpoint) {
    struct Case {
        float away;
        bool completes;
    };
    for (Case c : {Case{0.0f, true}, Case{9.0f, true}, Case{10.0f, false}, Case{12.0f, false}}) {
        SCOPED_TRACE(c.away);
        Level l(5);
        testscenes::passRoute(l.engine, *l.v.vehicle, *l.v.checkpoint);
        auto& dest = *l.engine.findObject("Destination");
        testscenes::moveTo(l.engine, dest, l.v.checkpoint->transform().position() + glm::vec3(0, 0, c.away));
        EXPECT_EQ(l.engine.log().count("Enter"), 1u) << "the volume was entered";
        if (!c.completes) {
            EXPECT_EQ(l.engine.time().timeScale, 1.0f);
            EXPECT_EQ(l.v.spawner->runningSequences(), 0);
            l.engine.runGameSeconds(5.0);
            EXPECT_EQ(l.v.gm->PanelName, "GamePlayPanel");
            continue;
        }
        EXPECT_EQ(l.engine.time().timeScale, 0.5f);
        l.engine.runGameSeconds(2.0 - 0.01);
        EXPECT_EQ(l.v.gm->PanelName, "GamePlayPanel");
        l.engine.runGameSeconds(0.02);
        EXPECT_EQ(l.v.gm->PanelName, "LevelCompletPanel");
        l.engine.frame(0.02f);
        EXPECT_TRUE(l.engine.findObject("LevelCompletPanel"));
        EXPECT_EQ(l.engine.prefs().getInt("ML6"), 1);
    }
}

TEST(VehicleSpawner, OtherCollidersEnteringItsVolumeAreIgnored) {
    Level l(5);
    // Starts far off at z = 300, so that the move is a real entry into the volume.
    auto& stranger = testscenes::addStranger(l.engine, "water", {0, 0, 300});
    testscenes::moveTo(l.engine, stranger, l.v.checkpoint->transform().position());
    EXPECT_EQ(l.engine.log().count("Enter"), 0u);
    EXPECT_EQ(l.v.spawner->runningSequences(), 0);
}
