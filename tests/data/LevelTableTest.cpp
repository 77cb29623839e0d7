#include "data/LevelTable.h"
#include "data/Names.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

using namespace data;

// The spawn layout and the plans walk a scene's levels by local index and stop at the first gap, so
// a row with a skipped or doubled local index would silently drop the levels after it.
TEST(LevelTable, EachScenesLevelsHaveUnbrokenLocalIndicesAndEntriesInRange) {
    for (DrivingKind kind : {DrivingKind::Hills, DrivingKind::Mountains}) {
        SCOPED_TRACE(sceneName(kind));
        std::set<int> locals;
        for (const Level& l : levels()) {
            if (l.kind != kind) continue;
            EXPECT_TRUE(locals.insert(l.local).second)
                << "level " << l.number << " repeats local " << l.local;
            EXPECT_GE(l.spawnEntry, 0) << l.number;
            EXPECT_LT(l.destinationEntry, kSpawnPoints) << l.number;
            EXPECT_NE(l.spawnEntry, l.destinationEntry) << l.number;
        }
        ASSERT_FALSE(locals.empty());
        EXPECT_EQ(*locals.begin(), 1);
        EXPECT_EQ(*locals.rbegin(), int(locals.size())) << "a gap in the local indices";
        EXPECT_EQ(entryWaypoints(kind).size(), std::size_t(kSpawnPoints));
    }
}

TEST(LevelTable, LevelNumbersAreUniqueAndTheGarageDriveIsAmongThem) {
    std::set<int> numbers;
    for (const Level& l : levels())
        EXPECT_TRUE(numbers.insert(l.number).second) << l.number;
    EXPECT_NE(findLevel(kGarageDrive), nullptr);
}

// Where a level is first played, and where the running scene says it is played, agree by name.
TEST(LevelTable, SceneNamesAndKindsRoundTrip) {
    for (DrivingKind kind : {DrivingKind::Hills, DrivingKind::Mountains})
        EXPECT_EQ(kindOfScene(sceneName(kind)), kind);
    for (const char* other : {scene::Splash, scene::MainMenu, scene::Showroom, scene::Menu, scene::Hill, ""})
        EXPECT_FALSE(kindOfScene(other).has_value()) << other;
}

// The climb's hill is shaped beside one waypoint; a second climb level in a scene would have none.
TEST(LevelTable, AtMostOneClimbPerScene) {
    for (DrivingKind kind : {DrivingKind::Hills, DrivingKind::Mountains}) {
        int climbs = 0;
        for (const Level& l : levels())
            climbs += l.kind == kind && l.route == RouteShape::Climb;
        EXPECT_LE(climbs, 1) << sceneName(kind);
    }
}

// Numbers outside the table (Next after the garage drive) still get entries: the spawner falls back
// from there, and the plan clamps them.
TEST(LevelTable, NumbersPastTheTableCountOn) {
    struct Case {
        int number, local, spawn, destination;
    };
    for (Case c : {Case{29, 15, 14, 15}, Case{30, 16, 15, 16}, Case{31, 17, 16, 17}}) {
        EXPECT_EQ(localLevel(c.number), c.local) << c.number;
        EXPECT_EQ(entriesOf(c.number).spawn, c.spawn) << c.number;
        EXPECT_EQ(entriesOf(c.number).destination, c.destination) << c.number;
    }
    EXPECT_EQ(kindOf(30), DrivingKind::Hills);
}
