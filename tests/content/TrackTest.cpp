#include "content/Track.h"
#include <cmath>

#include <gtest/gtest.h>

using content::generateTrack;
using content::TrackSettings;

namespace {
TrackSettings hills() {
    return TrackSettings{};
}
// Fields not set here keep their defaults, so both landscapes share the rest of the settings.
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
            // The modulo pairs the last waypoint with the first, so the closing stretch of the
            // loop is measured too.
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
        // With no lakes the loops below would pass without checking anything.
        ASSERT_FALSE(t.lakes.empty());
        for (auto& lake : t.lakes)
            for (auto& p : t.path) {
                float d = glm::length(glm::vec2(p.x - lake.centre.x, p.z - lake.centre.z));
                EXPECT_GT(d, lake.radius + s.trackHalfWidth) << "a lake floods the track";
                // One failure per lake is enough; a flooded stretch would otherwise report every
                // path point in it.
                if (d <= lake.radius + s.trackHalfWidth) break;
            }
    }
}

TEST(Track, SameSeedSameGround) {
    auto a = generateTrack(hills()), b = generateTrack(hills());
    EXPECT_EQ(a.heights, b.heights);
    auto c = generateTrack(mountains());
    // Guards against a generator that ignores its settings, which would pass the equality above.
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
                // Picks the outward axis. At a corner both coordinates reach inner, so the first
                // test fails and the second axis is used; the small tolerance absorbs rounding in
                // u.
                glm::vec2 out = glm::abs(edge.x) >= inner - 1e-3f && glm::abs(edge.y) < inner - 1e-3f
                                    ? glm::vec2(glm::sign(edge.x), 0)
                                    : glm::vec2(0, glm::sign(edge.y));
                glm::vec2 top = edge + out * (s.borderWidth * 0.85f);
                EXPECT_GT(t.heightAt(top.x, top.y), t.heightAt(edge.x, edge.y) + 0.7f * s.borderHeight);
            }
        }
    }
}

namespace {
// A route of its own round a ring of points, flat land under it, with `features` along it.
content::Track ringWith(std::vector<data::RouteFeature> features, float bank = 0.0f) {
    TrackSettings s;
    s.hillAmplitude = 0.0f;
    s.bumpHeight = 0.0f;
    s.lakeEvery = 0;
    s.maxBank = bank;
    for (int i = 0; i < 48; ++i) {
        const float a = 6.2831853f * float(i) / 48.0f;
        // An egg: gentle along its long sides, sharper at its ends.
        s.routePoints.push_back({560.0f * std::cos(a), 380.0f * std::sin(a)});
    }
    s.features = std::move(features);
    return generateTrack(s);
}
// The road's height and half width at a waypoint (fractions between), on its dense centre line.
std::size_t pathIndex(const content::Track& t, float waypoint) {
    return std::size_t(std::lround(waypoint * float(t.path.size()) / float(t.count()))) % t.path.size();
}
} // namespace

// Each feature a level file puts on its road shapes it as its kind says, where it says, and leaves the
// road away from it as the land lies.
TEST(Track, EachFeatureShapesTheRoadWhereItsFileSaysAndNowhereElse) {
    using K = data::FeatureKind;
    struct Case {
        const char* what;
        data::RouteFeature f;
        float rise;      // of the road at the feature's middle against the same road without it
        float halfWidth; // of the road there
        bool ford;
    };
    const Case cases[] = {
        {"a crest", {K::Crest, 20.0f, 44.0f, 2.2f}, 2.2f, 7.0f, false},
        {"a dip", {K::Dip, 20.0f, 30.0f, 1.2f}, -1.2f, 7.0f, false},
        {"a kicker's lip", {K::Kicker, 20.0f, 20.0f, 1.4f}, 1.4f, 7.0f, false},
        {"a drop's edge", {K::Drop, 20.0f, 24.0f, 1.5f}, 1.5f, 7.0f, false},
        {"a ford's bed", {K::Ford, 20.0f, 18.0f, 0.35f}, -0.45f, 7.0f, true},
        {"a pass", {K::Pass, 20.0f, 70.0f, 4.5f}, 0.0f, 4.5f, false},
        {"a hairpin", {K::Hairpin, 20.0f, 40.0f, 2.0f}, 0.0f, 9.0f, false},
    };
    const content::Track plain = ringWith({});
    const std::size_t at = pathIndex(plain, 20.0f), away = pathIndex(plain, 60.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const content::Track t = ringWith({c.f});
        EXPECT_NEAR(t.path[at].y - plain.path[at].y, c.rise, 0.05f);
        EXPECT_NEAR(t.halfWidths[at], c.halfWidth, 0.05f);
        EXPECT_NEAR(t.path[away].y, plain.path[away].y, 1e-4f) << "the road far from it";
        EXPECT_NEAR(t.halfWidths[away], 7.0f, 1e-4f);
        ASSERT_EQ(t.fords.size(), c.ford ? 1u : 0u);
        // The road's surface reaches its edge and no farther; a ford's bed is mud.
        const glm::vec3 p = t.path[at], q = t.path[(at + 1) % t.path.size()];
        const glm::vec2 ahead = glm::normalize(glm::vec2(q.x - p.x, q.z - p.z)), right(ahead.y, -ahead.x);
        const content::Surface middle = t.surfaceAt(p.x, p.z);
        EXPECT_EQ(middle, c.ford ? content::Surface::Mud : content::Surface::Road);
        const glm::vec2 inside = glm::vec2(p.x, p.z) + right * (c.halfWidth - 1.5f);
        // Past the edge by more than the surface map's cell.
        const glm::vec2 outside = glm::vec2(p.x, p.z) + right * (c.halfWidth + 6.0f);
        if (!c.ford) {
            EXPECT_EQ(t.surfaceAt(inside.x, inside.y), content::Surface::Road);
        }
        EXPECT_NE(t.surfaceAt(outside.x, outside.y), content::Surface::Road);
    }
}

// A banked bend stands higher on its outside; a flat road's bends do not.
TEST(Track, BendsAreBankedWithTheirOutsideHigher) {
    for (float bank : {0.0f, 0.1f}) {
        SCOPED_TRACE("banking " + std::to_string(bank));
        const content::Track t = ringWith({}, bank);
        // The egg's sharp end, at waypoint 0, turns left (from +Z towards -X): its outside is the right.
        const glm::vec3 p = t.path[0], q = t.path[1];
        const glm::vec2 ahead = glm::normalize(glm::vec2(q.x - p.x, q.z - p.z)), right(ahead.y, -ahead.x);
        const float half = 6.0f;
        const float outside = t.heightAt(p.x + right.x * half, p.z + right.y * half);
        const float inside = t.heightAt(p.x - right.x * half, p.z - right.y * half);
        if (bank > 0) {
            EXPECT_GT(outside - inside, 0.15f);
        } else {
            EXPECT_NEAR(outside - inside, 0.0f, 0.05f);
        }
    }
}
