#include "content/Levels.h"

#include <gtest/gtest.h>

using namespace content;

namespace {
// The level time limits, in seconds, for levels 1-29.
const int kLimits[30] = {0,   45,  60,  90,  120, 90,  75,  120, 240, 150, 180, 180, 180, 180, 120,
                         120, 150, 180, 210, 150, 210, 240, 270, 270, 180, 180, 150, 300, 480, 540};

// Level 29 is on the hills again, though its number is above the mountain range: 14 gives Hills,
// 15 and 28 Mountains, 29 Hills.
DrivingKind kindOf(int level) {
    return level >= 15 && level <= 28 ? DrivingKind::Mountains : DrivingKind::Hills;
}
} // namespace

TEST(Levels, EachLevelStartsClearOfItsDestinationAndOnItsRoute) {
    for (int level = 1; level <= 29; ++level) {
        DrivingKind kind = kindOf(level);
        const Track& t = groundFor(kind, level);
        auto spawns = spawnLayout(t, kind, level);
        ASSERT_EQ(spawns.size(), std::size_t(data::spawnPointCount()));
        const data::Level& l = *data::findLevel(level);
        glm::vec3 start = spawns[l.spawnEntry].position, end = spawns[l.destinationEntry].position;
        EXPECT_GT(glm::distance(start, end), 100.0f)
            << "level " << level << " starts near its own destination";
        EXPECT_GE(l.checkpoints, 5) << "level " << level;
        EXPECT_LT(l.leadIn + l.checkpoints, t.count()) << "level " << level << " drives past its own start";
        LevelPlan plan = planLevel(t, kind, level);
        ASSERT_GE(plan.route.size(), 2u);
        // The destination is met only at the end: no earlier point of the drive passes through it.
        for (std::size_t i = 0; i + 2 < plan.route.size(); ++i)
            EXPECT_GT(glm::distance(plan.route[i], plan.goal), 12.0f) << "level " << level << " point " << i;
    }
}

// The autopilot needs an average speed well within what the vehicles reach (the slowest tops out at
// 24 m/s), and more than a stroll.
TEST(Levels, EveryLevelIsARealDriveForItsTimeLimit) {
    for (int level = 1; level <= 29; ++level) {
        DrivingKind kind = kindOf(level);
        const Track& t = groundFor(kind, level);
        LevelPlan plan = planLevel(t, kind, level);
        auto spawns = spawnLayout(t, kind, level);
        glm::vec3 at = spawns[data::findLevel(level)->spawnEntry].position;
        float length = 0;
        for (auto& p : plan.route) {
            length += glm::distance(at, p);
            at = p;
        }
        float needed = length / (0.9f * kLimits[level]);
        EXPECT_LT(needed, 14.0f) << "level " << level << ": " << length << " m";
        if (level <= 28) {
            EXPECT_GT(needed, 5.0f) << "level " << level << ": " << length << " m";
        }
        RecordProperty("level" + std::to_string(level), std::to_string(int(length)) + " m");
    }
}

// Each level drives its own ground: no two levels' drives share more than 15 % of their length within
// 10 m of each other, either way.
TEST(Levels, NoTwoLevelsShareMoreThanAShortStretchOfRoute) {
    std::vector<std::vector<glm::vec2>> lines(std::size_t(data::lastLevel()) + 1);
    for (int level = 1; level <= data::lastLevel(); ++level)
        lines[std::size_t(level)] = drivenLine(level);
    for (int a = 1; a <= data::lastLevel(); ++a)
        for (int b = a + 1; b <= data::lastLevel(); ++b) {
            const double ab = shareWithin(lines[std::size_t(a)], lines[std::size_t(b)], 10.0f);
            const double ba = shareWithin(lines[std::size_t(b)], lines[std::size_t(a)], 10.0f);
            EXPECT_LE(std::max(ab, ba), 0.15) << "levels " << a << " and " << b;
        }
}
