#include "TestScenes.h"

#include <gtest/gtest.h>

TEST(WaypointSystem, LevelOneStartsTheChainAtZeroOtherLevelsAtTheScenesPosition) {
    struct Case {
        int level;
        int sceneStart;
        int expected;
    };
    for (Case c : {Case{1, 2, 0}, Case{2, 2, 2}, Case{5, 1, 1}, Case{1, 0, 0}}) {
        SCOPED_TRACE(::testing::Message() << "level " << c.level << " scene value " << c.sceneStart);
        testscenes::resetStatics();
        eng::Engine engine;
        testscenes::Layout layout;
        layout.chainStart = c.sceneStart;
        LockingManagementMountain::LevelNumberM = c.level;
        testscenes::registerLevelScenes(engine, layout);
        engine.loadSceneNow("GamePlay");
        engine.frame(0.02f);
        auto* chain = engine.first<WaypointSystem>();
        EXPECT_EQ(chain->totalWaypoint, 3);
        EXPECT_EQ(chain->currentWaypoint, c.expected);
        EXPECT_EQ(chain->transform().position(), testscenes::chainPosition(c.expected));
    }
    testscenes::resetStatics();
}

TEST(WaypointSystem, AScenePositionOutsideTheListIsLoggedAndTheMarkerStays) {
    testscenes::resetStatics();
    eng::Engine engine;
    testscenes::Layout layout;
    layout.chainStart = 5;
    LockingManagementMountain::LevelNumberM = 3;
    testscenes::registerLevelScenes(engine, layout);
    engine.loadSceneNow("GamePlay");
    engine.frame(0.02f);
    EXPECT_EQ(engine.first<WaypointSystem>()->transform().position(), glm::vec3(0.0f));
    EXPECT_TRUE(engine.log().containsSubstring("position 5 is not among its 3"));
    testscenes::resetStatics();
}

namespace {
struct ChainLevel {
    eng::Engine engine;
    testscenes::LevelView v;
    eng::Animation* hop = nullptr;
    eng::Animation* pulse = nullptr;
    eng::AudioSource* sound = nullptr;
    explicit ChainLevel(int chainStart) {
        testscenes::resetStatics();
        testscenes::Layout layout;
        layout.chainStart = chainStart;
        LockingManagementMountain::LevelNumberM = 4;
        testscenes::registerLevelScenes(engine, layout);
        engine.loadSceneNow("GamePlay");
        engine.frame(0.02f);
        v = testscenes::LevelView::find(engine);
        hop = engine.findObject("ScoreChain")->getComponent<eng::Animation>();
        pulse = engine.findObject("CoinsText")->getComponent<eng::Animation>();
        sound = engine.findObject("ScoreChain")->getComponent<eng::AudioSource>();
    }
    ~ChainLevel() { testscenes::resetStatics(); }
    // Into the marker and out again the way it came.
    void pass() {
        const glm::vec3 at = v.chain->transform().position();
        testscenes::moveTo(engine, *v.vehicle, at);
        testscenes::moveTo(engine, *v.vehicle, at + glm::vec3(0, 0, 20));
    }
};
} // namespace

TEST(WaypointSystem, APassCountsOnLeavingAndPaysFiftyEvenOnTheWrap) {
    struct Case {
        int from;
        int to;
    };
    // The last case is the wrap: from 2, the last of three, the chain returns to 0 and still pays
    // 50.
    for (Case c : {Case{0, 1}, Case{1, 2}, Case{2, 0}}) {
        SCOPED_TRACE(c.from);
        ChainLevel l(c.from);
        testscenes::moveTo(l.engine, *l.v.vehicle, l.v.chain->transform().position());
        EXPECT_EQ(l.v.chain->currentWaypoint, c.from) << "entering alone does nothing";
        EXPECT_EQ(l.v.counter->score, 0);
        // The target is worked out before the move starts, so it is 20 units from the old
        // waypoint, not the one the marker hops to on exit.
        testscenes::moveTo(l.engine, *l.v.vehicle, l.v.chain->transform().position() + glm::vec3(0, 0, 20));
        EXPECT_EQ(l.v.chain->currentWaypoint, c.to);
        EXPECT_EQ(l.v.chain->transform().position(), testscenes::chainPosition(c.to));
        EXPECT_EQ(l.v.counter->score, 50);
        EXPECT_EQ(l.engine.prefs().getInt("HightScore"), 50);
        EXPECT_EQ(l.hop->playCount("chekpoint"), 1);
        EXPECT_EQ(l.pulse->playCount("Score"), 1);
        EXPECT_EQ(l.sound->playCount(), 1);
    }
}

TEST(WaypointSystem, AFullLapOfThreePaysThreeTimes) {
    ChainLevel l(0);
    // The index runs 0, 1, 2 and back to 0, and 3 passes at 50 make 150.
    for (int i = 0; i < 3; ++i)
        l.pass();
    EXPECT_EQ(l.v.chain->currentWaypoint, 0);
    EXPECT_EQ(l.v.counter->score, 150);
}

TEST(WaypointSystem, OtherCollidersPassingThroughAreIgnored) {
    ChainLevel l(1);
    // The stranger goes in and comes out, because entering alone would not count even for the
    // vehicle.
    auto& stranger = testscenes::addStranger(l.engine, "Destination", {0, 0, 300});
    testscenes::moveTo(l.engine, stranger, l.v.chain->transform().position());
    testscenes::moveTo(l.engine, stranger, {0, 0, 300});
    EXPECT_EQ(l.v.chain->currentWaypoint, 1);
    EXPECT_EQ(l.v.counter->score, 0);
}
