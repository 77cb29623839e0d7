#include "content/Track.h"

#include <algorithm>
#include <cmath>

namespace content {

namespace {

constexpr float kTau = 6.28318530718f;

// Deterministic value noise from a seed, independent of any library's random distributions.
struct Noise {
    unsigned seed;
    // A repeatable value from 0 to 1 for a lattice point. Unsigned arithmetic wraps by definition,
    // so negative coordinates are fine. Only 24 bits are kept, which a float holds exactly.
    float hash(int x, int z) const {
        unsigned h = seed * 374761393u + unsigned(x) * 668265263u + unsigned(z) * 2147483647u;
        h = (h ^ (h >> 13)) * 1274126177u;
        h ^= h >> 16;
        return float(h & 0xFFFFFF) / float(0xFFFFFF);
    }
    float smooth(float x, float z) const {
        // Floor, not a cast, so that negative positions fall in the right cell: x = -0.3 gives ix
        // = -1 and fx = 0.7.
        int ix = int(std::floor(x)), iz = int(std::floor(z));
        float fx = x - ix, fz = z - iz;
        // Eases the fraction so that the slope is zero at cell borders; plain linear blending
        // would leave visible creases there.
        fx = fx * fx * (3 - 2 * fx);
        fz = fz * fz * (3 - 2 * fz);
        float a = hash(ix, iz), b = hash(ix + 1, iz), c = hash(ix, iz + 1), d = hash(ix + 1, iz + 1);
        return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fz;
    }
    // Several octaves, roughly in -1..1.
    float fractal(float x, float z) const {
        float sum = 0, amp = 1, norm = 0;
        for (int o = 0; o < 4; ++o) {
            sum += amp * (smooth(x, z) * 2 - 1);
            norm += amp;
            amp *= 0.45f;
            // Not quite 2, so that the lattice points of the octaves do not line up and add a
            // regular grid pattern.
            x *= 2.03f;
            z *= 2.03f;
        }
        return sum / norm;
    }
};

// Eased step from 0 at `e0` to 1 at `e1`. The edges must differ but may be in falling order: with
// e0 = 10 and e1 = 2, x = 6 gives 0.5 and anything below 2 gives 1.
float smoothstep(float e0, float e1, float x) {
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

} // namespace

// Bilinear height between the four surrounding samples. Positions off the terrain take the height
// at its edge. The small margin in the clamp keeps `ix + 1` on the grid: with 513 samples the
// largest gx is 511.999, so samples 511 and 512 are read.
float Track::heightAt(float x, float z) const {
    float gx = std::clamp((x - origin) / cell, 0.0f, float(grid - 1) - 0.001f);
    float gz = std::clamp((z - origin) / cell, 0.0f, float(grid - 1) - 0.001f);
    int ix = int(gx), iz = int(gz);
    float fx = gx - ix, fz = gz - iz;
    float a = sample(ix, iz), b = sample(ix + 1, iz), c = sample(ix, iz + 1), d = sample(ix + 1, iz + 1);
    return (a * (1 - fx) + b * fx) * (1 - fz) + (c * (1 - fx) + d * fx) * fz;
}

// Takes the nearest sample, since surface kinds cannot be blended as heights can.
Surface Track::surfaceAt(float x, float z) const {
    int ix = std::clamp(int(std::lround((x - origin) / cell)), 0, grid - 1);
    int iz = std::clamp(int(std::lround((z - origin) / cell)), 0, grid - 1);
    return surface(ix, iz);
}

// Distance to the closest of the four edges, negative outside the terrain.
float Track::fromEdge(float x, float z) const {
    float far = origin + cell * float(grid - 1);
    return std::min({x - origin, far - x, z - origin, far - z});
}

// Level heading at waypoint `i`, taken from its previous to its next neighbour so that it follows
// the bend. The double modulo wraps index -1 round to the last waypoint. With fewer than three
// waypoints the neighbours coincide and there is no direction to normalize.
glm::vec3 Track::direction(int i) const {
    int n = count();
    glm::vec3 d = waypoints[(i + 1) % n] - waypoints[((i - 1) % n + n) % n];
    d.y = 0;
    return glm::normalize(d);
}

// Walks from waypoint `i` straight towards the one before it. The distance is not limited, so more
// metres than the spacing runs past that waypoint. `i` must not be negative.
glm::vec3 Track::before(int i, float metres, float lift) const {
    int n = count();
    glm::vec3 a = waypoints[i % n], b = waypoints[((i - 1) % n + n) % n];
    glm::vec3 d = b - a;
    d.y = 0;
    glm::vec3 p = a + glm::normalize(d) * metres;
    return onGround(p.x, p.z, lift);
}

// Positive `side` is to the right of the driving direction, negative to the left.
glm::vec3 Track::beside(int i, float side, float lift) const {
    glm::vec3 d = direction(i);
    glm::vec3 right(d.z, 0, -d.x); // +X right of +Z forward
    glm::vec3 p = waypoints[i % count()] + right * side;
    return onGround(p.x, p.z, lift);
}

// Lays a cosine dome over the ground, flat at its top and foot. With base 10, height 20 and radius
// 40 the centre is 30, halfway out is 20 and the foot is 10. From there to `radius + blend` it
// fades into the existing ground. Waypoints and path keep their own heights.
void Track::shapeHill(glm::vec2 centre, float base, float height, float radius, float blend) {
    for (int iz = 0; iz < grid; ++iz)
        for (int ix = 0; ix < grid; ++ix) {
            float x = origin + ix * cell, z = origin + iz * cell;
            float d = glm::length(glm::vec2(x, z) - centre);
            if (d >= radius + blend) continue;
            float target =
                base + (d < radius ? height * (0.5f + 0.5f * std::cos(d / radius * 3.14159265f)) : 0.0f);
            float w = 1.0f - smoothstep(radius, radius + blend, d);
            float& h = heights[std::size_t(iz) * grid + ix];
            h += (target - h) * w;
            // A shaped hill is smooth open ground.
            if (w > 0.5f && !surfaces.empty()) {
                Surface& sf = surfaces[std::size_t(iz) * grid + ix];
                if (sf != Surface::Road) sf = Surface::Grass;
            }
        }
    // The dome may have buried the old highest or lowest sample, so both limits are searched
    // again.
    minHeight = *std::min_element(heights.begin(), heights.end());
    maxHeight = *std::max_element(heights.begin(), heights.end());
}

namespace {

// The route's centre line: a wobbly closed loop, sampled about 2 m apart by arc length, scaled so
// that its length fits the waypoints at their spacing.
struct CentreLine {
    // Ground positions: the vector's y holds world z.
    std::vector<glm::vec2> points;
    float length = 0; // metres round the loop
    float scale = 0;  // metres per unit of the loop's radius
};

// The loop's radius by angle about the origin, in units of `CentreLine::scale`.
struct LoopShape {
    // Held by reference, so the settings must outlive the shape.
    const TrackSettings& s;
    float ph1, ph2, ph3, ph4;
    LoopShape(const TrackSettings& settings, const Noise& noise)
        : s(settings), ph1(noise.hash(1, 7) * kTau), ph2(noise.hash(3, 9) * kTau),
          ph3(noise.hash(5, 2) * kTau), ph4(noise.hash(7, 4) * kTau) {}
    float radiusAt(float a) const {
        // The multiples of the angle must be whole numbers, or the loop would not meet itself
        // after a full turn. The wobble terms add up to at most 1.75 times `loopWobble`; together
        // with `loopDetail` that has to stay below 1 for the radius to remain positive.
        return 1.0f + s.loopWobble * std::sin(3 * a + ph1) + s.loopWobble * 0.5f * std::sin(5 * a + ph2) +
               s.loopWobble * 0.25f * std::cos(2 * a + ph3) +
               s.loopDetail * std::sin(s.loopDetailLobes * a + ph4);
    }
};

CentreLine loopLine(const TrackSettings& s, const LoopShape& loop) {
    auto shape = [&](float u) {
        float a = u * kTau;
        return glm::vec2(std::cos(a), std::sin(a)) * loop.radiusAt(a);
    };
    // The curve has no simple length formula, so it is measured as many short chords.
    const int dense = 6000;
    std::vector<glm::vec2> unit(dense);
    float unitLength = 0;
    for (int i = 0; i < dense; ++i)
        unit[i] = shape(float(i) / dense);
    for (int i = 0; i < dense; ++i)
        unitLength += glm::length(unit[(i + 1) % dense] - unit[i]);
    // For example, 100 waypoints at 20 m need 2000 m; a unit loop of length 6.4 is then scaled by
    // 312.5.
    float scale = s.waypointCount * s.waypointSpacing / unitLength;

    CentreLine line;
    line.length = unitLength * scale;
    line.scale = scale;
    const float total = line.length;
    int samples = int(total / 2.0f);
    float acc = 0, target = 0;
    int k = 0;
    for (int i = 0; i < dense && k < samples; ++i) {
        glm::vec2 a = unit[i] * scale, b = unit[(i + 1) % dense] * scale;
        float len = glm::length(b - a);
        // One chord may hold several samples or none. Stopping at `samples` leaves out the point
        // that would repeat the first one.
        while (k < samples && target <= acc + len) {
            float f = len > 0 ? (target - acc) / len : 0;
            line.points.push_back(a + (b - a) * f);
            ++k;
            // Worked out from `k` instead of adding a step each time, so rounding errors do not
            // pile up round the loop.
            target = total * k / samples;
        }
        acc += len;
    }
    return line;
}

// The closed line through the control points (a Catmull-Rom curve), sampled about 2 m apart by arc
// length; its scale is its mean distance from its own middle.
CentreLine splineLine(const std::vector<glm::vec2>& pts) {
    const int n = int(pts.size());
    auto at = [&](int i) { return pts[std::size_t(((i % n) + n) % n)]; };
    std::vector<glm::vec2> dense;
    const int sub = 48;
    for (int i = 0; i < n; ++i) {
        const glm::vec2 p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
        for (int k = 0; k < sub; ++k) {
            const float u = float(k) / float(sub), u2 = u * u, u3 = u2 * u;
            dense.push_back(0.5f *
                            ((2.0f * p1) + (p2 - p0) * u + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * u2 +
                             (3.0f * p1 - p0 - 3.0f * p2 + p3) * u3));
        }
    }
    const int d = int(dense.size());
    float total = 0;
    for (int i = 0; i < d; ++i)
        total += glm::length(dense[std::size_t((i + 1) % d)] - dense[std::size_t(i)]);
    CentreLine line;
    line.length = total;
    const int samples = std::max(8, int(total / 2.0f));
    float acc = 0, target = 0;
    int k = 0;
    for (int i = 0; i < d && k < samples; ++i) {
        glm::vec2 a = dense[std::size_t(i)], b = dense[std::size_t((i + 1) % d)];
        float len = glm::length(b - a);
        while (k < samples && target <= acc + len) {
            float f = len > 0 ? (target - acc) / len : 0;
            line.points.push_back(a + (b - a) * f);
            ++k;
            target = total * float(k) / float(samples);
        }
        acc += len;
    }
    glm::vec2 middle(0);
    for (const glm::vec2& p : line.points)
        middle += p;
    middle /= float(line.points.size());
    for (const glm::vec2& p : line.points)
        line.scale += glm::length(p - middle) / float(line.points.size());
    return line;
}

// Metres from each cell of a coarse grid over the terrain to the nearest point of the line, for
// ground that rises away from a route of any shape.
struct DistanceField {
    int cells = 0;
    float origin = 0, cell = 0;
    std::vector<float> metres;
    float operator()(float x, float z) const {
        float gx = std::clamp((x - origin) / cell, 0.0f, float(cells - 1) - 0.001f);
        float gz = std::clamp((z - origin) / cell, 0.0f, float(cells - 1) - 0.001f);
        int ix = int(gx), iz = int(gz);
        float fx = gx - float(ix), fz = gz - float(iz);
        auto m = [&](int i, int j) { return metres[std::size_t(j) * std::size_t(cells) + std::size_t(i)]; };
        return (m(ix, iz) * (1 - fx) + m(ix + 1, iz) * fx) * (1 - fz) +
               (m(ix, iz + 1) * (1 - fx) + m(ix + 1, iz + 1) * fx) * fz;
    }
};
DistanceField distanceField(const CentreLine& line, const TrackSettings& s) {
    DistanceField f;
    f.cells = 97;
    f.origin = -s.terrainSize * 0.5f;
    f.cell = s.terrainSize / float(f.cells - 1);
    f.metres.assign(std::size_t(f.cells) * std::size_t(f.cells), 1e9f);
    for (std::size_t i = 0; i < line.points.size(); i += 3)
        for (int iz = 0; iz < f.cells; ++iz)
            for (int ix = 0; ix < f.cells; ++ix) {
                glm::vec2 q(f.origin + float(ix) * f.cell, f.origin + float(iz) * f.cell);
                float& m = f.metres[std::size_t(iz) * std::size_t(f.cells) + std::size_t(ix)];
                m = std::min(m, glm::length(q - line.points[i]));
            }
    return f;
}

// The terrain the track is cut into: noise hills, and for mountains ridges rising away from the loop.
struct WildTerrain {
    const TrackSettings& s;
    const Noise& noise;
    const LoopShape& loop;
    float scale;
    const DistanceField* away = nullptr; // a route of its own: how far each place lies from it

    float operator()(float x, float z) const {
        float w = s.hillWavelength;
        float h = s.hillAmplitude * noise.fractal(x / w + 17.3f, z / w - 4.1f);
        if (s.ridgeAmplitude > 0 && away) {
            // Mountains rise on both sides of the route, so that it keeps to the valleys and passes.
            float a = (*away)(x, z) / 260.0f;
            h += s.ridgeAmplitude * std::min(a * a, 1.6f) *
                 (0.6f + 0.4f * noise.smooth(x / 150 + 3, z / 150 + 8));
        } else if (s.ridgeAmplitude > 0) {
            // Mountains rise away from the loop, in and out, measured against the loop's own radius in
            // that direction so that its bends stay in the valley.
            float r = std::sqrt(x * x + z * z);
            float loopAt = scale * loop.radiusAt(std::atan2(z, x));
            float away = std::abs(r - loopAt) / (0.5f * scale);
            h += s.ridgeAmplitude * std::min(away * away, 1.6f) *
                 (0.6f + 0.4f * noise.smooth(x / 150 + 3, z / 150 + 8));
        }
        return h;
    }
};

// The track's height along the line: the wild height, smoothed, then held to the grade limit.
std::vector<float> trackHeights(const CentreLine& line, const WildTerrain& wild, const TrackSettings& s) {
    const int m = int(line.points.size());
    std::vector<float> th(m);
    for (int i = 0; i < m; ++i)
        th[i] = wild(line.points[i].x, line.points[i].y);
    for (int pass = 0; pass < 3; ++pass) {
        // A separate buffer, so that each average reads only values of the previous pass. Indices
        // wrap, which keeps the heights continuous where the loop closes.
        std::vector<float> out(m);
        const int win = 40; // about 80 m each way
        for (int i = 0; i < m; ++i) {
            float sum = 0;
            for (int k = -win; k <= win; ++k)
                sum += th[((i + k) % m + m) % m];
            out[i] = sum / (2 * win + 1);
        }
        th.swap(out);
    }
    const float step = line.length / m;
    // Sweeps both ways, so climbs and drops are limited from either side, and repeats because a
    // change at the seam has to travel round again. With a grade of 0.1 and a 2 m step, a sample
    // at 5.0 after one at 4.0 is pulled down to 4.2.
    for (int pass = 0; pass < 6; ++pass)
        for (int dir : {1, -1})
            for (int j = 0; j < m; ++j) {
                int i = dir > 0 ? j : m - 1 - j;
                int prev = ((i - dir) % m + m) % m;
                float lim = s.maxGrade * step;
                th[i] = std::clamp(th[i], th[prev] - lim, th[prev] + lim);
            }
    return th;
}

// How much the road turns per metre at each point of the line (rad/m, positive to the right), over
// about 20 m each way.
std::vector<float> turnRate(const CentreLine& line) {
    const int m = int(line.points.size());
    const int span = 10;
    const float step = line.length / float(m);
    auto yaw = [&](int i) {
        glm::vec2 d = line.points[std::size_t((i + 1) % m)] - line.points[std::size_t(i % m)];
        return std::atan2(d.x, d.y);
    };
    std::vector<float> out(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i) {
        float turn = yaw((i + span) % m) - yaw((i + m - span) % m);
        while (turn > 3.14159265f)
            turn -= kTau;
        while (turn < -3.14159265f)
            turn += kTau;
        out[std::size_t(i)] = turn / (2.0f * float(span) * step);
    }
    return out;
}

// The road's own shape along the line: its features' rises and falls, its half width and the
// cross-fall of its bends (the outside higher), eased in and out.
struct RoadShape {
    std::vector<float> halfWidth, bank;
    std::vector<Ford> fords;
};

// Where along the dense line feature `f` stands, and the metres of line between its points.
int featureIndex(const data::RouteFeature& f, int m, const TrackSettings& s) {
    return int(std::lround(f.atWaypoint * float(m) / float(s.waypointCount))) % m;
}

// How much a feature lifts the road `x` metres past its middle (negative: before it).
float featureRise(const data::RouteFeature& f, float x) {
    using K = data::FeatureKind;
    const float half = 0.5f * f.length;
    switch (f.kind) {
    case K::Crest:
    case K::Dip: {
        if (std::abs(x) >= half) return 0.0f;
        const float r = f.size * 0.5f * (1.0f + std::cos(3.14159265f * x / half));
        return f.kind == K::Crest ? r : -r;
    }
    case K::Kicker: {
        // A run-up that steepens to the lip, then a short face down to the road beyond.
        const float ramp = 0.75f * f.length, face = 0.25f * f.length;
        if (x <= -ramp || x >= face) return 0.0f;
        if (x <= 0) {
            const float u = (x + ramp) / ramp;
            return f.size * u * u;
        }
        return f.size * 0.5f * (1.0f + std::cos(3.14159265f * x / face));
    }
    case K::Drop: {
        // A plateau the road climbs onto gently and leaves over a steep edge.
        const float face = 8.0f;
        if (x <= -f.length || x >= face) return 0.0f;
        if (x <= 0) return f.size * smoothstep(-f.length, -0.4f * f.length, x);
        return f.size * 0.5f * (1.0f + std::cos(3.14159265f * x / face));
    }
    case K::Ford: {
        // The bed under the water, eased down and up over 6 m at each end.
        const float edge = std::min(6.0f, half * 0.5f);
        if (std::abs(x) >= half) return 0.0f;
        return -(f.size + 0.1f) * smoothstep(half, half - edge, std::abs(x));
    }
    case K::Pass:
    case K::Hairpin:
        return 0.0f;
    }
    return 0.0f;
}

RoadShape shapeRoad(std::vector<float>& th, const CentreLine& line, const TrackSettings& s) {
    const int m = int(th.size());
    const float step = line.length / float(m);
    RoadShape r;
    r.halfWidth.assign(std::size_t(m), s.trackHalfWidth);
    std::vector<float> flat(std::size_t(m), 1.0f); // 0 where a bend lies flat
    auto wrapped = [m](int i) { return std::size_t(((i % m) + m) % m); };
    const std::vector<float> level = th;
    for (const data::RouteFeature& f : s.features) {
        const int c = featureIndex(f, m, s);
        const int reach = int((f.length + 12.0f) / step) + 1;
        for (int k = -reach; k <= reach; ++k) {
            const std::size_t i = wrapped(c + k);
            const float x = float(k) * step;
            th[i] += featureRise(f, x);
            const float within = smoothstep(0.5f * f.length + 10.0f, 0.5f * f.length, std::abs(x));
            if (f.kind == data::FeatureKind::Pass)
                r.halfWidth[i] =
                    std::min(r.halfWidth[i], s.trackHalfWidth + (f.size - s.trackHalfWidth) * within);
            if (f.kind == data::FeatureKind::Hairpin) {
                r.halfWidth[i] = std::max(r.halfWidth[i], s.trackHalfWidth + f.size * within);
                flat[i] = std::min(flat[i], 1.0f - within);
            }
        }
        if (f.kind == data::FeatureKind::Ford) {
            const glm::vec2 p = line.points[std::size_t(c)];
            const glm::vec2 d = line.points[wrapped(c + 2)] - line.points[wrapped(c - 2)];
            r.fords.push_back({{p.x, level[std::size_t(c)] - 0.1f, p.y},
                               glm::length(d) > 0 ? glm::normalize(d) : glm::vec2(0, 1),
                               0.5f * f.length,
                               s.trackHalfWidth + 1.0f});
        }
    }
    // Banked bends, eased in and out over about 16 m each way.
    const std::vector<float> turn = turnRate(line);
    std::vector<float> raw(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i)
        raw[std::size_t(i)] =
            std::clamp(turn[std::size_t(i)] * s.bankPerTurn, -s.maxBank, s.maxBank) * flat[std::size_t(i)];
    r.bank.assign(std::size_t(m), 0.0f);
    if (s.maxBank > 0) {
        const int ease = 8;
        for (int i = 0; i < m; ++i) {
            float sum = 0;
            for (int k = -ease; k <= ease; ++k)
                sum += raw[wrapped(i + k)];
            r.bank[std::size_t(i)] = sum / float(2 * ease + 1);
        }
    }
    return r;
}

// The heightfield: wild terrain, blended into the track near the line. Returns each sample's
// distance to the line, which the lakes keep clear of.
std::vector<float> carveTerrain(Track& t, const CentreLine& line, const std::vector<float>& th,
                                const RoadShape& road, const WildTerrain& wild) {
    const TrackSettings& s = t.settings;
    const int m = int(line.points.size());
    t.heights.resize(std::size_t(t.grid) * t.grid);
    std::vector<float> nearest(t.heights.size(), 1e9f), nearestH(t.heights.size(), 0.0f),
        nearestW(t.heights.size(), s.trackHalfWidth);
    const float widest = *std::max_element(road.halfWidth.begin(), road.halfWidth.end());
    float reach = widest + s.shoulder;
    for (int i = 0; i < m; ++i) {
        glm::vec2 p = line.points[i];
        glm::vec2 d = line.points[std::size_t((i + 1) % m)] - line.points[std::size_t((i + m - 1) % m)];
        glm::vec2 right = glm::length(d) > 0 ? glm::normalize(glm::vec2(d.y, -d.x)) : glm::vec2(0);
        const float half = road.halfWidth[std::size_t(i)], bank = road.bank[std::size_t(i)];
        int x0 = std::max(0, int((p.x - reach - t.origin) / t.cell)),
            x1 = std::min(t.grid - 1, int((p.x + reach - t.origin) / t.cell) + 1);
        int z0 = std::max(0, int((p.y - reach - t.origin) / t.cell)),
            z1 = std::min(t.grid - 1, int((p.y + reach - t.origin) / t.cell) + 1);
        for (int iz = z0; iz <= z1; ++iz)
            for (int ix = x0; ix <= x1; ++ix) {
                glm::vec2 q = glm::vec2(t.origin + ix * t.cell, t.origin + iz * t.cell) - p;
                float dist = glm::length(q);
                std::size_t k = std::size_t(iz) * t.grid + ix;
                if (dist < nearest[k]) {
                    nearest[k] = dist;
                    // Banked: the outside of the bend stands higher, across the road and its shoulder.
                    nearestH[k] =
                        bank == 0.0f ? th[i] : th[i] - bank * std::clamp(glm::dot(q, right), -half, half);
                    nearestW[k] = half;
                }
            }
    }
    for (int iz = 0; iz < t.grid; ++iz)
        for (int ix = 0; ix < t.grid; ++ix) {
            std::size_t k = std::size_t(iz) * t.grid + ix;
            float x = t.origin + ix * t.cell, z = t.origin + iz * t.cell;
            float w = wild(x, z);
            float blend = smoothstep(nearestW[k], nearestW[k] + s.shoulder, nearest[k]);
            // Off the road the ground is rough: a few centimetres up or down at every sample.
            float bump = s.bumpHeight * blend * (wild.noise.hash(ix + 7919, iz - 104729) * 2 - 1);
            t.heights[k] = nearestH[k] + (w - nearestH[k]) * blend + bump;
            // What follows asks how far past the road's edge, wherever the edge lies.
            nearest[k] -= nearestW[k] - s.trackHalfWidth;
        }
    return nearest;
}

// Waypoints at equal spacing along the line, and the dense path with the track's heights.
void placeRoute(Track& t, const CentreLine& line, const std::vector<float>& th) {
    const int m = int(line.points.size());
    for (int i = 0; i < t.settings.waypointCount; ++i) {
        // Multiplying before dividing spreads the rounding: 1000 points and 100 waypoints pick
        // points 0, 10, 20 and so on. The height stays 0 until `generateTrack` reads it from the
        // finished ground.
        glm::vec2 p = line.points[std::size_t(i) * m / t.settings.waypointCount];
        t.waypoints.push_back({p.x, 0, p.y});
    }
    for (int i = 0; i < m; ++i)
        t.path.push_back({line.points[i].x, th[i], line.points[i].y});
}

// Lakes: basins on the outside of the loop, away from the track. A route of its own has its lakes
// away from its middle, where no other stretch of it passes.
void digLakes(Track& t, const std::vector<float>& th, const std::vector<float>& nearest,
              const CentreLine* own) {
    const TrackSettings& s = t.settings;
    if (s.lakeEvery <= 0) return;
    const std::size_t m = th.size();
    const float reach = s.trackHalfWidth + s.shoulder;
    glm::vec2 middle(0);
    if (own) {
        for (const glm::vec2& p : own->points)
            middle += p;
        middle /= float(own->points.size());
    }
    for (int i = s.lakeEvery / 2; i < s.waypointCount; i += s.lakeEvery) {
        glm::vec2 p(t.waypoints[i].x, t.waypoints[i].z);
        glm::vec2 out = glm::normalize(p - middle) * s.lakeOffset;
        glm::vec2 c = p + out;
        if (own) {
            bool clear = std::abs(c.x) < s.terrainSize * 0.5f - s.borderWidth - 2 * s.lakeRadius &&
                         std::abs(c.y) < s.terrainSize * 0.5f - s.borderWidth - 2 * s.lakeRadius;
            // No stretch of the road passes nearer than the one the lake lies beside.
            for (const glm::vec2& q : own->points)
                clear = clear && glm::length(q - c) > s.lakeOffset * 0.9f;
            for (const Ford& f : t.fords)
                clear = clear && glm::length(glm::vec2(f.centre.x, f.centre.z) - c) > s.lakeRadius * 3.0f;
            if (!clear) continue;
        }
        float level = th[std::size_t(i) * m / s.waypointCount] - 1.5f;
        for (int iz = 0; iz < t.grid; ++iz)
            for (int ix = 0; ix < t.grid; ++ix) {
                float x = t.origin + ix * t.cell, z = t.origin + iz * t.cell;
                float d = glm::length(glm::vec2(x, z) - c);
                float r = s.lakeRadius * 1.6f;
                if (d > r) continue;
                std::size_t k = std::size_t(iz) * t.grid + ix;
                if (nearest[k] < reach) continue;
                float bed = level - 2.5f * (1 - smoothstep(s.lakeRadius * 0.5f, s.lakeRadius * 1.2f, d));
                float rim = smoothstep(s.lakeRadius * 1.1f, r, d);
                t.heights[k] = std::min(t.heights[k], bed + (t.heights[k] - bed) * rim);
            }
        t.lakes.push_back({{c.x, level, c.y}, s.lakeRadius});
    }
}

// The border: the ground rises into a steep rock wall along every edge, so nothing drives off the
// terrain.
void raiseBorder(Track& t) {
    const TrackSettings& s = t.settings;
    for (int iz = 0; iz < t.grid; ++iz)
        for (int ix = 0; ix < t.grid; ++ix) {
            float e = t.fromEdge(t.origin + ix * t.cell, t.origin + iz * t.cell);
            // The falling edges make the wall start at `borderWidth` and reach full height at a
            // fifth of it. It is added to the ground already there.
            if (e < s.borderWidth)
                t.heights[std::size_t(iz) * t.grid + ix] +=
                    s.borderHeight * smoothstep(s.borderWidth, s.borderWidth * 0.2f, e);
        }
}

// Surfaces: the road along the line, rock on steep ground and the wall, mud in patches and round
// the lakes, grass on the rest.
void paintSurfaces(Track& t, const std::vector<float>& nearest, const Noise& noise) {
    const TrackSettings& s = t.settings;
    t.surfaces.assign(t.heights.size(), Surface::Grass);
    // A share of 0.2 gives a threshold of 0.68. A share of 0 gives 1, which the noise does not
    // exceed, so mud is then found only near lakes.
    const float mudLevel = 1.0f - s.mudShare * 1.6f; // the noise's upper tail, roughly mudShare of it
    for (int iz = 0; iz < t.grid; ++iz)
        for (int ix = 0; ix < t.grid; ++ix) {
            std::size_t k = std::size_t(iz) * t.grid + ix;
            float x = t.origin + ix * t.cell, z = t.origin + iz * t.cell;
            Surface& out = t.surfaces[k];
            // The first match wins: road, then rock, then mud. The extra half cell keeps the
            // road's rim from being lost between samples.
            if (nearest[k] <= s.trackHalfWidth + 0.5f * t.cell) {
                out = Surface::Road;
                continue;
            }
            auto h = [&](int i, int j) {
                return t.sample(std::clamp(i, 0, t.grid - 1), std::clamp(j, 0, t.grid - 1));
            };
            // Slope as rise over run across two cells, so it compares directly with `rockSlope`.
            float dx = (h(ix + 1, iz) - h(ix - 1, iz)) / (2 * t.cell);
            float dz = (h(ix, iz + 1) - h(ix, iz - 1)) / (2 * t.cell);
            if (t.fromEdge(x, z) < s.borderWidth * 0.8f || std::sqrt(dx * dx + dz * dz) > s.rockSlope) {
                out = Surface::Rock;
                continue;
            }
            bool byLake = false;
            for (const Lake& lake : t.lakes)
                byLake = byLake ||
                         glm::length(glm::vec2(x - lake.centre.x, z - lake.centre.z)) < lake.radius * 1.9f;
            // Starts a full cell further out than the road does, so mud does not directly touch
            // it.
            if (nearest[k] > s.trackHalfWidth + 1.5f * t.cell &&
                (byLake || noise.smooth(x / 55.0f + 31.0f, z / 55.0f - 12.0f) > mudLevel))
                out = Surface::Mud;
        }
}

// A ford's bed is soft: the road through it is mud.
void paintFords(Track& t) {
    for (const Ford& f : t.fords)
        for (int iz = 0; iz < t.grid; ++iz)
            for (int ix = 0; ix < t.grid; ++ix) {
                glm::vec2 q = glm::vec2(t.origin + ix * t.cell, t.origin + iz * t.cell) -
                              glm::vec2(f.centre.x, f.centre.z);
                float along = glm::dot(q, f.along), across = glm::dot(q, glm::vec2(f.along.y, -f.along.x));
                if (std::abs(along) <= f.halfLength && std::abs(across) <= f.halfWidth)
                    t.surfaces[std::size_t(iz) * t.grid + ix] = Surface::Mud;
            }
}

} // namespace

Track generateTrack(const TrackSettings& s) {
    Track t;
    t.settings = s;
    t.grid = s.gridSize;
    t.cell = s.terrainSize / float(s.gridSize - 1);
    t.origin = -s.terrainSize * 0.5f;
    Noise noise{s.seed};

    const LoopShape loop(s, noise);
    const bool own = s.routePoints.size() >= 3;
    const CentreLine line = own ? splineLine(s.routePoints) : loopLine(s, loop);
    const DistanceField away = own ? distanceField(line, s) : DistanceField{};
    const WildTerrain wild{s, noise, loop, line.scale, own ? &away : nullptr};
    const std::vector<float> level = trackHeights(line, wild, s);
    std::vector<float> th = level;
    const RoadShape road = shapeRoad(th, line, s);
    const std::vector<float> nearest = carveTerrain(t, line, th, road, wild);
    placeRoute(t, line, th);
    t.halfWidths = road.halfWidth;
    t.fords = road.fords;
    digLakes(t, level, nearest, own ? &line : nullptr);

    raiseBorder(t);
    paintSurfaces(t, nearest, noise);
    paintFords(t);

    for (auto& w : t.waypoints)
        w.y = t.heightAt(w.x, w.z);
    t.minHeight = *std::min_element(t.heights.begin(), t.heights.end());
    t.maxHeight = *std::max_element(t.heights.begin(), t.heights.end());
    return t;
}

} // namespace content
