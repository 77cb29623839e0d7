#include "TestScenes.h"

#include <gtest/gtest.h>

namespace {

struct ChekpointHandlerTest : ::testing::Test {
    void SetUp() override { testscenes::resetStatics(); }
    void TearDown() override { testscenes::resetStatics(); }
};

// Order matters here: the number is written after the reset, which could otherwise undo it, and
// before the load, so that the scene starts with it. The view is taken after the first frame
// because the vehicle is spawned at start.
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
    // 30 and 0 have no entry: the scene's own start (waypoint 2) and limit (3:20) stay. Level 28,
    // played here in the hills, drives its own ground's route from its own first waypoint (0) with its
    // own limit.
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
        // For unit quaternions a dot product of 1 means the same rotation; a difference in sign
        // would give -1 and fail.
        EXPECT_NEAR(glm::dot(l.v.checkpoint->transform().rotation(), wp.rotation()), 1.0f, 1e-6f);
    }
}

TEST_F(ChekpointHandlerTest, TheTableGivesEveryLevelAFirstWaypointOnItsScenesRoute) {
    for (int level = 1; level <= 29; ++level) {
        const auto* e = ChekpointHandler::findLevel(level);
        ASSERT_NE(e, nullptr) << level;
        // The bound is exclusive: level 12 starts on 151, the highest index it allows, while
        // levels 15 to 28 must stay below 128.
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
    // The neighbours 18 and 20 catch a comparison that is off by one.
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
    auto* cp = engine.first<ChekpointHandler>();
    EXPECT_EQ(cp->currentPoint, 49);
    EXPECT_EQ(cp->transform().position(), glm::vec3(0.0f));
    EXPECT_TRUE(engine.log().containsSubstring("waypoint 49 is not on the route of 40"));
}

TEST_F(ChekpointHandlerTest, APassPaysAndMovesOnButTheWrapFromTheLastWaypointPaysNothing) {
    struct Case {
        int standingOn;
        int coins;
        int next;
    };
    for (Case c : {Case{10, 20, 11}, Case{0, 20, 1}, Case{18, 20, 19}, Case{19, 0, 0}}) {
        SCOPED_TRACE(c.standingOn);
        testscenes::resetStatics();
        eng::Engine e;
        testscenes::Layout layout;
        layout.waypoints = 20;
        LockingManagementMountain::LevelNumberM = 30; // no table entry: the scene's start stands
        testscenes::registerLevelScenes(e, layout);
        e.loadSceneNow("GamePlay");
        e.first<ChekpointHandler>()->currentPoint = c.standingOn;
        e.frame(0.02f);
        auto v = testscenes::LevelView::find(e);
        const int before = v.counter->score;
        auto* chime = v.checkpoint->object().getComponent<eng::AudioSource>();
        auto* pulse = e.findObject("CoinsText")->getComponent<eng::Animation>();

        testscenes::moveTo(e, *v.vehicle, v.checkpoint->transform().position());
        EXPECT_EQ(chime->playCount(), 1) << "the sound plays on every pass";
        EXPECT_EQ(v.counter->score - before, c.coins);
        EXPECT_EQ(e.prefs().getInt("HightScore"), v.counter->score);
        EXPECT_EQ(pulse->playCount("Score"), c.coins ? 1 : 0);
        EXPECT_EQ(v.checkpoint->currentPoint, c.next);
        const auto& wp = e.findObject("Waypoint" + std::to_string(c.next))->transform();
        EXPECT_EQ(v.checkpoint->transform().position(), wp.position());
        EXPECT_NEAR(glm::dot(v.checkpoint->transform().rotation(), wp.rotation()), 1.0f, 1e-6f);
    }
    testscenes::resetStatics();
}

TEST_F(ChekpointHandlerTest, TheVehicleLedAlongTheRoutePaysAtEveryCheckpoint) {
    Level l(1);
    for (int i = 0; i < 5; ++i)
        testscenes::passCheckpoint(l.engine, *l.v.vehicle, l.v.checkpoint->object());
    // Level 1 starts on waypoint 4, so five passes lead to 9 and pay 5 * 20 = 100.
    EXPECT_EQ(l.v.checkpoint->currentPoint, 9);
    EXPECT_EQ(l.v.counter->score, 100);
    EXPECT_EQ(l.engine.prefs().getInt("HightScore"), 100);
}

TEST_F(ChekpointHandlerTest, CollidersThatAreNotThePlayerAreIgnored) {
    Level l(1);
    auto& stranger = testscenes::addStranger(l.engine, "", {0, 0, 300});
    testscenes::moveTo(l.engine, stranger, l.v.checkpoint->transform().position());
    EXPECT_EQ(l.v.checkpoint->currentPoint, 4);
    EXPECT_EQ(l.v.counter->score, 0);
    EXPECT_EQ(l.v.checkpoint->object().getComponent<eng::AudioSource>()->playCount(), 0);
}
