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

TEST(Track, SurfaceMapRoadOnTheRouteRockOnTheWallsMudAndGrassBetween) {
    for (const TrackSettings& s : {hills(), mountains()}) {
        auto t = generateTrack(s);
        ASSERT_EQ(t.surfaces.size(), t.heights.size());
        for (const glm::vec3& p : t.path)
            ASSERT_EQ(t.surfaceAt(p.x, p.z), content::Surface::Road) << "at " << p.x << ", " << p.z;
        int counts[content::kSurfaceCount] = {};
        for (content::Surface sf : t.surfaces)
            ++counts[int(sf)];
        for (int k = 0; k < content::kSurfaceCount; ++k) {
            if (content::Surface(k) == content::Surface::Snow) continue; // a level's look lays it
            EXPECT_GT(counts[k], int(t.surfaces.size()) / 100) << "surface " << k << " is rare";
        }
        // The open ground inside the walls is mostly grass, with patches of mud.
        int open = 0, mud = 0;
        for (int iz = 0; iz < t.grid; ++iz)
            for (int ix = 0; ix < t.grid; ++ix) {
                float x = t.origin + ix * t.cell, z = t.origin + iz * t.cell;
                if (t.fromEdge(x, z) < s.borderWidth) {
                    EXPECT_TRUE(t.surface(ix, iz) == content::Surface::Rock ||
                                t.fromEdge(x, z) >= s.borderWidth * 0.8f)
                        << "the wall is bare rock";
                    continue;
                }
                content::Surface sf = t.surface(ix, iz);
                if (sf == content::Surface::Road || sf == content::Surface::Rock) continue;
                ++open;
                mud += sf == content::Surface::Mud;
            }
        EXPECT_GT(mud, open / 25);
        EXPECT_LT(mud, open / 3);
    }
}

TEST(Track, GroundRisesIntoAWallAtEveryEdge) {
    for (const TrackSettings& s : {hills(), mountains()}) {
        auto t = generateTrack(s);
        const float inner = t.playableHalfSize();
        for (int k = 0; k < 64; ++k) {
            float u = -inner + 2 * inner * k / 63.0f;
            // Along each edge, the top of the wall stands well above the ground just inside it.
            for (glm::vec2 edge :
                 {glm::vec2(u, inner), glm::vec2(u, -inner), glm::vec2(inner, u), glm::vec2(-inner, u)}) {
                glm::vec2 out = glm::abs(edge.x) >= inner - 1e-3f && glm::abs(edge.y) < inner - 1e-3f
                                    ? glm::vec2(glm::sign(edge.x), 0)
                                    : glm::vec2(0, glm::sign(edge.y));
                glm::vec2 top = edge + out * (s.borderWidth * 0.85f);
                EXPECT_GT(t.heightAt(top.x, top.y), t.heightAt(edge.x, edge.y) + 0.7f * s.borderHeight);
            }
        }
    }
}
