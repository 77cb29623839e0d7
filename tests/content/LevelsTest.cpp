#include "content/Levels.h"

#include <gtest/gtest.h>

using namespace content;

namespace {
// The level time limits, in seconds, for levels 1-29.
const int kLimits[30] = {0,   45,  60,  90,  120, 90,  75,  120, 240, 150, 180, 180, 180, 180, 120,
                         120, 150, 180, 210, 150, 210, 240, 270, 270, 180, 180, 150, 300, 480, 540};

DrivingKind kindOf(int level) {
    return level >= 15 && level <= 28 ? DrivingKind::Mountains : DrivingKind::Hills;
}
} // namespace

TEST(Levels, SixteenSpawnPointsEachClearOfItsOwnDestinationAndCheckpoint) {
    for (DrivingKind kind : {DrivingKind::Hills, DrivingKind::Mountains}) {
        const Track& t = track(kind);
        auto spawns = spawnLayout(t, kind);
        ASSERT_EQ(spawns.size(), std::size_t(kSpawnPoints));
        const auto& first = firstWaypoints(kind);
        for (int local = 1; local <= 15; ++local) {
            glm::vec3 start = spawns[std::min(local - 1, 14)].position,
                      end = spawns[std::min(local, 15)].position;
            EXPECT_GT(glm::distance(start, end), 15.0f)
                << "level " << local << " starts in its own destination";
            if (local <= 14) {
                float toCheckpoint = glm::distance(start, t.waypoints[first[local - 1]]);
                if (!(kind == DrivingKind::Mountains && local == 6)) {
                    EXPECT_NEAR(toCheckpoint, kShortOf, 1.5f) << "level " << local;
                }
            }
        }
    }
}

// The autopilot needs an average speed well within what the vehicles reach.
TEST(Levels, EveryLevelIsShortEnoughForItsTimeLimit) {
    for (int level = 1; level <= 29; ++level) {
        DrivingKind kind = kindOf(level);
        const Track& t = track(kind);
        LevelPlan plan = planLevel(t, kind, level);
        auto spawns = spawnLayout(t, kind);
        glm::vec3 at = spawns[std::min(localLevel(level), 15) - 1].position;
        float length = 0;
        for (auto& p : plan.route) {
            length += glm::distance(at, p);
            at = p;
        }
        float needed = length / (0.9f * kLimits[level]);
        EXPECT_LT(needed, 9.0f) << "level " << level << ": " << length << " m";
        EXPECT_GT(length, 25.0f) << "level " << level;
        RecordProperty("level" + std::to_string(level), std::to_string(int(length)) + " m");
    }
}
