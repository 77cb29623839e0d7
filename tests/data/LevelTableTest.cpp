#include "data/LevelTable.h"
#include "data/Names.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <utility>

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
            EXPECT_LT(l.destinationEntry, spawnPointCount()) << l.number;
            EXPECT_NE(l.spawnEntry, l.destinationEntry) << l.number;
        }
        ASSERT_FALSE(locals.empty());
        EXPECT_EQ(*locals.begin(), 1);
        EXPECT_EQ(*locals.rbegin(), int(locals.size())) << "a gap in the local indices";
        // Every spawn entry is some level's start or end, so the layout places each one.
        for (int entry = 0; entry < spawnPointCount(); ++entry)
            EXPECT_TRUE(levelStartingAt(kind, entry) || levelEndingAt(kind, entry)) << "entry " << entry;
    }
}

TEST(LevelTable, LevelNumbersAreUniqueAndTheGarageDriveIsAmongThem) {
    std::set<int> numbers;
    for (const Level& l : levels())
        EXPECT_TRUE(numbers.insert(l.number).second) << l.number;
    EXPECT_NE(findLevel(garageDrive()), nullptr);
}

// Where a level is first played, and where the running scene says it is played, agree by name.
TEST(LevelTable, SceneNamesAndKindsRoundTrip) {
    for (DrivingKind kind : {DrivingKind::Hills, DrivingKind::Mountains})
        EXPECT_EQ(kindOfScene(sceneName(kind)), kind);
    for (const char* other : {scene::Splash, scene::MainMenu, scene::Showroom, scene::Menu, scene::Hill, ""})
        EXPECT_FALSE(kindOfScene(other).has_value()) << other;
}

// The hill is shaped beside one waypoint; a second hill level in a scene would have none.
TEST(LevelTable, AtMostOneHillStartPerScene) {
    for (DrivingKind kind : {DrivingKind::Hills, DrivingKind::Mountains}) {
        int hills = 0;
        for (const Level& l : levels())
            hills += l.kind == kind && l.route == RouteShape::FromHill;
        EXPECT_LE(hills, 1) << sceneName(kind);
    }
}

// Numbers outside the table (Next after the garage drive) drive the garage drive's stretch again.
TEST(LevelTable, NumbersPastTheTableCountOn) {
    struct Case {
        int number, local, spawn, destination;
    };
    for (Case c : {Case{29, 15, 14, 15}, Case{30, 16, 14, 15}, Case{31, 17, 14, 15}}) {
        EXPECT_EQ(localLevel(c.number), c.local) << c.number;
        EXPECT_EQ(entriesOf(c.number).spawn, c.spawn) << c.number;
        EXPECT_EQ(entriesOf(c.number).destination, c.destination) << c.number;
    }
    EXPECT_EQ(kindOf(30), DrivingKind::Hills);
}

// Each level is its own place: the hills run from dawn through noon to dusk and then under cloud,
// the mountains climb into rock and snow, and no two levels share a look.
TEST(LevelTable, TheLooksMakeTwentyEightPlaces) {
    float hour = 0.0f;
    for (int n = 1; n <= 12; ++n) {
        const LevelLook& look = findLevel(n)->look;
        EXPECT_GT(look.hour, hour) << "level " << n << " is not later in the day";
        hour = look.hour;
    }
    EXPECT_LT(findLevel(1)->look.hour, 8.5f) << "the first hill level is a morning";
    EXPECT_GT(findLevel(12)->look.hour, 18.0f) << "the twelfth is a dusk";
    for (int n : {13, 14})
        EXPECT_GE(findLevel(n)->look.cloudCover, 0.9f) << "level " << n << " is overcast";
    float snow = 1e9f;
    for (int n = 15; n <= 28; ++n) {
        EXPECT_LE(findLevel(n)->look.snowLine, snow) << "level " << n << " has less snow than the one before";
        snow = findLevel(n)->look.snowLine;
    }
    EXPECT_LT(findLevel(28)->look.snowLine, -100.0f) << "the last mountain level is all snow";
    // The year turns along each scene: spring first, autumn later, the last mountains under snow.
    const std::pair<int, Season> seasons[] = {{1, Season::Spring},  {6, Season::Summer},
                                              {12, Season::Autumn}, {15, Season::Spring},
                                              {20, Season::Autumn}, {28, Season::Snow}};
    for (auto [n, season] : seasons)
        EXPECT_EQ(int(findLevel(n)->look.season), int(season)) << "level " << n;
    auto key = [](const LevelLook& l) {
        return std::to_string(int(l.season)) + "/" + std::to_string(l.hour) + "/" +
               std::to_string(l.cloudCover) + "/" + std::to_string(l.haze) + "/" +
               std::to_string(l.groundTint.r) + "/" + std::to_string(l.groundTint.b) + "/" +
               std::to_string(l.snowLine) + "/" + std::to_string(l.treeDensity) + "/" +
               std::to_string(l.lakes);
    };
    std::set<std::string> seen;
    for (int n = 1; n <= 28; ++n)
        EXPECT_TRUE(seen.insert(key(findLevel(n)->look)).second) << "level " << n << " looks like another";
}

TEST(LevelTable, MedalTimesRiseFromGoldToBronzeWithinTheLimit) {
    for (const Level& l : levels()) {
        EXPECT_GT(l.medals.gold, 0) << l.number;
        EXPECT_LT(l.medals.gold, l.medals.silver) << l.number;
        EXPECT_LT(l.medals.silver, l.medals.bronze) << l.number;
        EXPECT_LE(l.medals.bronze, l.limitSeconds() * 1000) << l.number;
    }
}
