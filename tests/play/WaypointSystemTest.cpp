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
        auto* chain = engine.findObjectOfType<WaypointSystem>();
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
    EXPECT_EQ(engine.findObjectOfType<WaypointSystem>()->transform().position(), glm::vec3(0.0f));
    EXPECT_TRUE(engine.log().containsSubstring("position 5 is not among its 3"));
    testscenes::resetStatics();
}
