#include "TestScenes.h"

#include <gtest/gtest.h>

namespace {

struct ChekpointHandlerTest : ::testing::Test {
    void SetUp() override { testscenes::resetStatics(); }
    void TearDown() override { testscenes::resetStatics(); }
};

struct Level {
    eng::Engine engine;
    testscenes::LevelView v;
    explicit Level(int level) {
        testscenes::resetStatics();
        LockingManagementMountain::LevelNumberM = level;
        testscenes::registerLevelScenes(engine);
        engine.loadSceneNow("GamePlay");
        engine.frame(0.02f);
        v = testscenes::LevelView::find(engine);
    }
};

} // namespace

TEST_F(ChekpointHandlerTest, StartPutsTheCheckpointOnTheLevelsFirstWaypointWithItsLimit) {
    struct Case {
        int level;
        int waypoint;
        float minutes, seconds;
    };
    // 30 and 0 have no entry: the scene's own start (waypoint 2) and limit (3:20) stay.
    for (Case c :
         {Case{1, 4, 0, 45}, Case{5, 49, 1, 30}, Case{6, 56, 1, 15}, Case{12, 151, 3, 0}, Case{13, 0, 3, 0},
          Case{28, 0, 8, 0}, Case{29, 0, 9, 0}, Case{30, 2, 3, 20}, Case{0, 2, 3, 20}}) {
        SCOPED_TRACE(c.level);
        Level l(c.level);
        EXPECT_EQ(l.v.checkpoint->totalPoints, 160);
        EXPECT_EQ(l.v.checkpoint->currentPoint, c.waypoint);
        EXPECT_EQ(l.v.clock->Minutes, c.minutes);
        EXPECT_EQ(l.v.clock->Seconds, c.seconds);
        const eng::Transform& wp = l.engine.findObject("Waypoint" + std::to_string(c.waypoint))->transform();
        EXPECT_EQ(l.v.checkpoint->transform().position(), wp.position());
        EXPECT_NEAR(glm::dot(l.v.checkpoint->transform().rotation(), wp.rotation()), 1.0f, 1e-6f);
    }
}

TEST_F(ChekpointHandlerTest, TheTableGivesEveryLevelAFirstWaypointOnItsScenesRoute) {
    for (int level = 1; level <= 29; ++level) {
        const auto* e = ChekpointHandler::findLevel(level);
        ASSERT_NE(e, nullptr) << level;
        EXPECT_LT(e->firstWaypoint, level >= 15 && level <= 28 ? 128 : 152) << level;
        EXPECT_GT(60 * e->minutes + e->seconds, 0) << level;
    }
    EXPECT_EQ(ChekpointHandler::findLevel(30), nullptr);
    EXPECT_EQ(ChekpointHandler::findLevel(0), nullptr);
    // Pairs that share a start in their scene.
    for (auto [a, b] : {std::pair{2, 14}, {15, 24}, {16, 25}, {17, 26}, {18, 27}})
        EXPECT_EQ(ChekpointHandler::findLevel(a)->firstWaypoint,
                  ChekpointHandler::findLevel(b)->firstWaypoint);
}

TEST_F(ChekpointHandlerTest, OnlyLevel19ShowsTheArrow) {
    for (int level : {18, 19, 20}) {
        Level l(level);
        EXPECT_EQ(l.engine.findObject("Arrow") != nullptr, level == 19) << level;
    }
}

TEST_F(ChekpointHandlerTest, AFirstWaypointPastTheRouteIsLoggedAndTheCheckpointStays) {
    testscenes::Layout layout;
    layout.waypoints = 40; // level 5 starts on waypoint 49
    eng::Engine engine;
    LockingManagementMountain::LevelNumberM = 5;
    testscenes::registerLevelScenes(engine, layout);
    engine.loadSceneNow("GamePlay");
    engine.frame(0.02f);
    auto* cp = engine.findObjectOfType<ChekpointHandler>();
    EXPECT_EQ(cp->currentPoint, 49);
    EXPECT_EQ(cp->transform().position(), glm::vec3(0.0f));
    EXPECT_TRUE(engine.log().containsSubstring("waypoint 49 is not on the route of 40"));
}
