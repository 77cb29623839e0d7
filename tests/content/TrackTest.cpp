#include "content/Track.h"

#include <gtest/gtest.h>

using content::generateTrack;
using content::TrackSettings;

namespace {
TrackSettings hills() {
    return TrackSettings{};
}
TrackSettings mountains() {
    TrackSettings s;
    s.seed = 7;
    s.waypointCount = 128;
    s.hillAmplitude = 35;
    s.ridgeAmplitude = 70;
    s.maxGrade = 0.12f;
    return s;
}
} // namespace

TEST(Track, RouteIsEvenlySpacedDrivableAndClearOfLakes) {
    for (const TrackSettings& s : {hills(), mountains()}) {
        auto t = generateTrack(s);
        ASSERT_EQ(t.count(), s.waypointCount);
        float maxSlope = 0;
        for (int i = 0; i < t.count(); ++i) {
            glm::vec3 a = t.waypoints[i], b = t.waypoints[(i + 1) % t.count()];
            float flat = glm::length(glm::vec2(b.x - a.x, b.z - a.z));
            EXPECT_NEAR(flat, s.waypointSpacing, 2.0f) << "waypoint " << i;
            maxSlope = std::max(maxSlope, std::abs(b.y - a.y) / flat);
        }
        EXPECT_LE(maxSlope, s.maxGrade + 0.01f);
        // The loop stays on the terrain with room to spare.
        for (auto& w : t.waypoints) {
            EXPECT_LT(std::abs(w.x), s.terrainSize * 0.45f);
            EXPECT_LT(std::abs(w.z), s.terrainSize * 0.45f);
        }
        ASSERT_FALSE(t.lakes.empty());
        for (auto& lake : t.lakes)
            for (auto& p : t.path) {
                float d = glm::length(glm::vec2(p.x - lake.centre.x, p.z - lake.centre.z));
                EXPECT_GT(d, lake.radius + s.trackHalfWidth) << "a lake floods the track";
                if (d <= lake.radius + s.trackHalfWidth) break;
            }
    }
}

TEST(Track, SameSeedSameGround) {
    auto a = generateTrack(hills()), b = generateTrack(hills());
    EXPECT_EQ(a.heights, b.heights);
    auto c = generateTrack(mountains());
    EXPECT_NE(a.heights, c.heights);
}
