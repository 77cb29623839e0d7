#include "content/Ground.h"
#include "content/Levels.h"
#include "platform/render/MeshRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <random>

namespace content {

namespace {

using data::DrivingKind;

// Eases from 0 at a to 1 at b, flat at both ends. The two must differ, since their difference is
// the divisor.
float smoothstep(float a, float b, float x) {
    float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Scrambles a lattice point into a repeatable value from 0 to 1. The work is done in unsigned,
// where negative coordinates and overflow wrap in a defined way; the low 16 bits over 65535 reach
// both ends of the range.
float hash2(int x, int z) {
    unsigned h = unsigned(x) * 374761393u + unsigned(z) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFFFFu) / 65535.0f;
}

// Blends the hashes of the four lattice corners around the point, so the result stays within 0 and
// 1.
float valueNoise(float x, float z) {
    // Floor, not a cast: a cast rounds towards zero, so -0.3 would fall in cell 0 with a negative
    // fraction and the noise would break at the axes.
    float fx = std::floor(x), fz = std::floor(z);
    int ix = int(fx), iz = int(fz);
    float tx = x - fx, tz = z - fz;
    // Easing the fractions makes the slope zero at cell borders, so the lattice doesn't show as
    // creases.
    tx = tx * tx * (3 - 2 * tx);
    tz = tz * tz * (3 - 2 * tz);
    float a = hash2(ix, iz) + (hash2(ix + 1, iz) - hash2(ix, iz)) * tx;
    float b = hash2(ix, iz + 1) + (hash2(ix + 1, iz + 1) - hash2(ix, iz + 1)) * tx;
    return a + (b - a) * tz;
}

// One point's answer from groundAt. The meshes store albedo in the vertex colour; the tiles also
// put grass in its alpha and rock and snow in the texture coordinates.
struct GroundSample {
    glm::vec3 albedo;
    float rock, snow, grass;
};

// Shares of mud and rock in the surface map around a point (what the tyres feel there).
glm::vec2 surfaceShares(const Track& t, float x, float z) {
    // A track without a surface map has no mud or rock of its own; slope, height and lakes still
    // decide the ground.
    if (t.surfaces.empty()) return glm::vec2(0.0f);
    int mud = 0, rock = 0, n = 0;
    // Five by five samples, one map cell apart, so a hard border in the map becomes a gradient: 5
    // mud cells of 25 give a share of 0.2.
    for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i, ++n) {
            Surface s = t.surfaceAt(x + i * t.cell, z + j * t.cell);
            mud += s == Surface::Mud;
            rock += s == Surface::Rock;
        }
    return glm::vec2(float(mud), float(rock)) / float(n);
}

// The ground's colour and material weights at a point: grass, drier grass up high, dirt on slopes,
// rock on steep ones and where the surface map has rock, snow on mountain tops, mud where the map
// has mud and around the lakes.
GroundSample groundAt(const Track& t, const GroundPalette& p, glm::vec3 at, glm::vec3 normal) {
    // At least 1, so a flat track doesn't divide by zero.
    float range = std::max(t.maxHeight - t.minHeight, 1.0f);
    float h = (at.y - t.minHeight) / range;
    // 0 on level ground, 1 on a vertical face. A 45 degree slope has normal.y of about 0.71 and so
    // counts as 0.29, just short of where rock begins.
    float slope = 1.0f - std::clamp(normal.y, 0.0f, 1.0f);
    // Broad patches and finer ones, weighted to add up to 1. Below, nz - 0.5 shifts each threshold
    // by an amount around zero, so borders between materials wander instead of following contour
    // lines.
    float nz =
        valueNoise(at.x * 0.021f, at.z * 0.021f) * 0.6f + valueNoise(at.x * 0.09f, at.z * 0.09f) * 0.4f;
    glm::vec3 c = glm::mix(p.grass, p.grassLight, nz);
    c = glm::mix(c, p.grassDry, smoothstep(0.55f, 0.9f, h + (nz - 0.5f) * 0.25f));
    float dirt = smoothstep(0.10f, 0.22f, slope + (nz - 0.5f) * 0.06f);
    float rock = smoothstep(0.30f, 0.48f, slope + (nz - 0.5f) * 0.1f);
    float snow = p.snowCaps
                     ? smoothstep(0.74f, 0.84f, h + (nz - 0.5f) * 0.1f) * (1 - smoothstep(0.4f, 0.55f, slope))
                     : 0.0f;
    // Below a level's snow line only the steepest rock stays bare.
    snow = std::max(snow, smoothstep(p.snowLine - 6.0f, p.snowLine + 6.0f, at.y + (nz - 0.5f) * 10.0f) *
                              (1 - smoothstep(0.5f, 0.7f, slope)));
    // The map can only add to what slope gave. A mud share of 0.2 becomes a weight of about 0.07
    // and 0.7 or more becomes full mud; mapped rock stops at 0.85, so some of the colour beneath
    // shows through.
    glm::vec2 map = surfaceShares(t, at.x, at.z);
    float mud = smoothstep(0.1f, 0.7f, map.x);
    rock = std::max(rock, smoothstep(0.2f, 0.8f, map.y) * 0.85f);
    // Full mud out to 1.05 radii from the centre and none past 1.9, with the noise moving the edge
    // by up to 3 units. For a radius of 20 that is 21 and 38 before the noise.
    for (const Lake& l : t.lakes) {
        float d = glm::length(glm::vec2(at.x - l.centre.x, at.z - l.centre.z));
        mud = std::max(mud, 1.0f - smoothstep(l.radius * 1.05f, l.radius * 1.9f, d + (nz - 0.5f) * 6.0f));
    }
    // The order is the layering: each mix covers the ones before it, so snow lies over rock, and
    // rock over mud and dirt.
    c = glm::mix(c, p.dirt, dirt);
    c = glm::mix(c, p.mud, mud);
    c = glm::mix(c, p.rock, rock);
    c = glm::mix(c, p.snow, snow);
    // Grass is what the other four leave. Half dirt and nothing else gives 0.5; a full weight of
    // any one of them gives none.
    float grass = (1 - dirt) * (1 - rock) * (1 - snow) * (1 - mud);
    return {c, rock, snow, grass};
}

// The border wall as the eye sees it: the ground rises on from the wall's foot into a range of
// peaks and saddles of many heights, so the edge of the world reads as mountains, not as a wall.
// Only ever above the ground the wheels feel, and only in the border, where no route goes.
// Metres the range's peaks stand over the wall: hills in the hills, mountains in the mountains.
float rangeHeight(const Track& t) {
    return t.settings.ridgeAmplitude > 0.0f ? 150.0f : 80.0f;
}
float borderDepth(const Track& t, float x, float z) {
    float w = t.settings.borderWidth;
    return w > 0.0f ? std::clamp(1.0f - t.fromEdge(x, z) / w, 0.0f, 1.0f) : 0.0f;
}
float rangeLift(const Track& t, float x, float z) {
    float d = borderDepth(t, x, z);
    if (d <= 0.0f) return 0.0f;
    float peaks = valueNoise(x / 150.0f + 7.0f, z / 150.0f - 3.0f) * 0.65f +
                  valueNoise(x / 55.0f - 11.0f, z / 55.0f + 5.0f) * 0.35f;
    return d * d * std::min(1.6f * peaks * peaks, 1.0f) * rangeHeight(t);
}

// The range's own colours over the ground's: dark forest on its lower slopes, rock above, and snow
// on the high peaks of snowy scenes.
void rangeLooks(const Track& t, const GroundPalette& p, glm::vec3 at, GroundSample& g) {
    float d = borderDepth(t, at.x, at.z);
    if (d <= 0.0f) return;
    float nz = valueNoise(at.x * 0.03f, at.z * 0.03f);
    float forest = smoothstep(0.05f, 0.3f, d) * (1.0f - smoothstep(0.45f, 0.75f, d + (nz - 0.5f) * 0.3f));
    float rock = smoothstep(0.5f, 0.8f, d + (nz - 0.5f) * 0.3f);
    float lift = rangeLift(t, at.x, at.z);
    float snow = p.snowCaps || p.snowLine < 1e5f
                     ? smoothstep(0.5f, 0.75f, lift / rangeHeight(t) + (nz - 0.5f) * 0.2f)
                     : 0.0f;
    g.albedo = glm::mix(g.albedo, p.grass * glm::vec3(0.55f, 0.62f, 0.6f), forest);
    // Slate rock, bluer than the ground's: the range stands back in the haze.
    g.albedo =
        glm::mix(g.albedo, glm::mix(p.rock, glm::vec3(0.36f, 0.41f, 0.5f), 0.6f) * (0.8f + 0.3f * nz), rock);
    g.albedo = glm::mix(g.albedo, p.snow, snow);
    g.rock = std::max(g.rock * (1.0f - forest), rock);
    g.snow = std::max(g.snow, snow);
    g.grass = g.grass * (1.0f - rock) * (1.0f - snow);
}

// The normal of the track's own heights, from differences across one drawn cell centred on the
// point. It works at any position, where the tiles take theirs at grid vertices.
glm::vec3 fineNormal(const Track& t, float x, float z) {
    float e = t.cell * kTerrainStride * 0.5f;
    float dx = t.heightAt(x + e, z) - t.heightAt(x - e, z), dz = t.heightAt(x, z + e) - t.heightAt(x, z - e);
    return glm::normalize(glm::vec3(-dx, 2 * e, -dz));
}

} // namespace

// The base colours, built once and shared for the life of the program. Anything but Hills gets the
// mountain set. Callers that need changes work on a copy, as levelPalette does.
const GroundPalette& groundPalette(DrivingKind kind) {
    static const GroundPalette hills{{0.27f, 0.42f, 0.15f}, {0.38f, 0.50f, 0.20f}, {0.56f, 0.53f, 0.31f},
                                     {0.47f, 0.37f, 0.25f}, {0.30f, 0.24f, 0.17f}, {0.47f, 0.45f, 0.42f},
                                     {0.93f, 0.94f, 0.97f}, {0.55f, 0.44f, 0.31f}, false};
    static const GroundPalette mountains{{0.26f, 0.36f, 0.17f}, {0.35f, 0.42f, 0.21f}, {0.50f, 0.47f, 0.33f},
                                         {0.45f, 0.38f, 0.29f}, {0.29f, 0.24f, 0.19f}, {0.46f, 0.44f, 0.42f},
                                         {0.93f, 0.94f, 0.97f}, {0.53f, 0.48f, 0.41f}, true};
    return kind == DrivingKind::Hills ? hills : mountains;
}

float terrainMeshHeight(const Track& t, float x, float z) {
    const int cells = (t.grid - 1) / kTerrainStride;
    float step = t.cell * kTerrainStride;
    float fi = std::clamp((x - t.origin) / step, 0.0f, float(cells) - 1e-3f);
    float fj = std::clamp((z - t.origin) / step, 0.0f, float(cells) - 1e-3f);
    int i = int(fi), j = int(fj);
    float fx = fi - i, fz = fj - j;
    auto h = [&](int a, int b) {
        return t.sample(a * kTerrainStride, b * kTerrainStride) +
               rangeLift(t, t.origin + a * kTerrainStride * t.cell, t.origin + b * kTerrainStride * t.cell);
    };
    // The tiles split each cell along the same diagonal (a, c, b) and (b, c, d).
    if (fx + fz <= 1.0f) return h(i, j) + (h(i + 1, j) - h(i, j)) * fx + (h(i, j + 1) - h(i, j)) * fz;
    return h(i + 1, j + 1) + (h(i, j + 1) - h(i + 1, j + 1)) * (1 - fx) +
           (h(i + 1, j) - h(i + 1, j + 1)) * (1 - fz);
}

// Applies a level's look to a copy of the shared palette. Snow and road keep their own colours
// under the tint, and the clamp keeps a bright tint from pushing a channel past 1.
GroundPalette levelPalette(DrivingKind kind, const data::LevelLook& look) {
    GroundPalette p = groundPalette(kind);
    const glm::vec3 tint(look.groundTint.r, look.groundTint.g, look.groundTint.b);
    for (glm::vec3* c : {&p.grass, &p.grassLight, &p.grassDry, &p.dirt, &p.mud, &p.rock})
        *c = glm::clamp(*c * tint, 0.0f, 1.0f);
    // A negative red means the level sets no road colour, so the scene's own stays.
    if (look.roadColor.r >= 0.0f) p.road = {look.roadColor.r, look.roadColor.g, look.roadColor.b};
    p.snowLine = look.snowLine;
    return p;
}

eng::MeshPtr terrainTileMesh(const Track& t, const GroundPalette& pal, int tx, int tz) {
    auto m = std::make_shared<eng::Mesh>();
    m->name = "terrain tile";
    const int cells = (t.grid - 1) / kTerrainStride;
    auto h = [&](int ix, int iz) {
        ix = std::clamp(ix, 0, t.grid - 1), iz = std::clamp(iz, 0, t.grid - 1);
        return t.sample(ix, iz) + rangeLift(t, t.origin + ix * t.cell, t.origin + iz * t.cell);
    };
    const int i0 = tx * kTileCells, j0 = tz * kTileCells;
    const int i1 = std::min(i0 + kTileCells, cells), j1 = std::min(j0 + kTileCells, cells);
    const int w = i1 - i0 + 1;
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
            int ix = i * kTerrainStride, iz = j * kTerrainStride;
            float x = t.origin + ix * t.cell, z = t.origin + iz * t.cell;
            float dx = h(ix + kTerrainStride, iz) - h(ix - kTerrainStride, iz);
            float dz = h(ix, iz + kTerrainStride) - h(ix, iz - kTerrainStride);
            glm::vec3 normal = glm::normalize(glm::vec3(-dx, 2 * kTerrainStride * t.cell, -dz));
            glm::vec3 at{x, h(ix, iz), z};
            GroundSample g = groundAt(t, pal, at, normal);
            rangeLooks(t, pal, at, g);
            m->vertices.push_back({at, normal, {g.rock, g.snow}, {g.albedo, g.grass}});
        }
    for (int j = 0; j < j1 - j0; ++j)
        for (int i = 0; i < i1 - i0; ++i) {
            unsigned a = j * w + i, b = a + 1, c = a + w, d = c + 1;
            m->indices.insert(m->indices.end(), {a, c, b, b, c, d});
        }
    return m;
}

eng::MeshPtr roadMesh(const Track& t, const GroundPalette& pal, int from, int to) {
    auto m = std::make_shared<eng::Mesh>();
    m->name = "track";
    const auto& p = t.path;
    const int n = int(p.size());
    const float half = t.settings.trackHalfWidth, verge = 3.5f;
    // Across the strip: the verges fade into the ground, the middle carries the ruts.
    const float across[] = {-half - verge, -half, -half * 0.5f, 0.0f, half * 0.5f, half, half + verge};
    const int k = int(std::size(across));
    auto at = [&](int i) { return p[((i % n) + n) % n]; };
    float v = 0;
    for (int i = from; i <= to; ++i) {
        glm::vec3 c = at(i);
        // The direction over a few points each way: no kinks where the centre line has them.
        glm::vec3 d = at(i + 3) - at(i - 3);
        d.y = 0;
        d = glm::normalize(d);
        glm::vec3 right(d.z, 0, -d.x);
        if (i > from) v += glm::length(c - at(i - 1)) / (2 * half);
        // Narrower through a pass, wider round a hairpin.
        const float widen = t.halfWidths.empty() ? 1.0f : t.halfWidths[std::size_t(((i % n) + n) % n)] / half;
        for (float s : across) {
            glm::vec3 q =
                c + right * (std::abs(s) <= half ? s * widen : s + (s > 0 ? 1 : -1) * half * (widen - 1));
            float ground = terrainMeshHeight(t, q.x, q.z);
            bool inside = std::abs(s) <= half + 1e-3f;
            // Never under the visible ground nor the one driven on.
            q.y = inside ? std::max(ground, t.heightAt(q.x, q.z)) + 0.06f : ground + 0.05f;
            GroundSample g = groundAt(t, pal, q, fineNormal(t, q.x, q.z));
            m->vertices.push_back(
                {q, {0, 1, 0}, {(s + half) / (2 * half), v}, {g.albedo, inside ? 1.0f : 0.0f}});
        }
    }
    for (int i = 0; i < to - from; ++i)
        for (int j = 0; j + 1 < k; ++j) {
            unsigned a = unsigned(i * k + j), b = a + 1, c = a + unsigned(k), d = c + 1;
            m->indices.insert(m->indices.end(), {a, c, b, b, c, d});
        }
    return m;
}

// ---- plants and rocks ---------------------------------------------------------------------------

namespace {

// A cone (or a cylinder when top > 0) of `seg` sides from y0 to y1, smooth-shaded.
void addCone(eng::Mesh& m, glm::vec3 base, float r0, float r1, float height, int seg, glm::vec4 col0,
             glm::vec4 col1) {
    // Meshes are built up from several shapes, so indices count from the vertices already present.
    unsigned start = unsigned(m.vertices.size());
    // How far the side normals lean upwards: a tier of radius 2.2 closing to a point over 3.4
    // gives about 0.65, a cylinder 0. The height must not be zero.
    float slope = (r0 - r1) / height;
    // One column more than there are sides: the last repeats the first to close the ring. Each
    // column adds a bottom and a top vertex, which is why the indices below step by two.
    for (int i = 0; i <= seg; ++i) {
        float a = 6.2831853f * float(i) / float(seg);
        glm::vec3 dir(std::cos(a), 0, std::sin(a));
        glm::vec3 n = glm::normalize(dir + glm::vec3(0, slope, 0));
        m.vertices.push_back({base + dir * r0, n, {0, 0}, col0});
        m.vertices.push_back({base + dir * r1 + glm::vec3(0, height, 0), n, {0, 1}, col1});
    }
    for (int i = 0; i < seg; ++i) {
        unsigned a = start + 2 * i, b = a + 1, c = a + 2, d = a + 3;
        // Counter-clockwise seen from outside.
        m.indices.insert(m.indices.end(), {a, b, c, c, b, d});
    }
    if (r0 > 0.0f) { // the underside, for overhanging tiers
        unsigned centre = unsigned(m.vertices.size());
        // The underside has vertices of its own because its normals point straight down; sharing
        // the rim would smooth the edge away.
        m.vertices.push_back({base, {0, -1, 0}, {0, 0}, col0});
        for (int i = 0; i <= seg; ++i) {
            float a = 6.2831853f * float(i) / float(seg);
            m.vertices.push_back(
                {base + glm::vec3(std::cos(a), 0, std::sin(a)) * r0, {0, -1, 0}, {0, 0}, col0});
        }
        for (int i = 0; i < seg; ++i)
            m.indices.insert(m.indices.end(), {centre, centre + 1 + i, centre + 2 + i});
    }
}

// A lumpy ball: a sphere of few faces pushed in and out by a seeded noise.
void addBlob(eng::Mesh& m, glm::vec3 centre, glm::vec3 radius, unsigned seed, glm::vec4 col,
             float lump = 0.22f, int rings = 5, int sides = 7) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    // The seed acts only through this offset into the noise, so blobs of equal size and different
    // seeds differ just in their lumps.
    float phase = u(rng) * 3.0f;
    unsigned start = unsigned(m.vertices.size());
    for (int i = 0; i <= rings; ++i) {
        float th = 3.14159265f * float(i) / float(rings);
        for (int j = 0; j <= sides; ++j) {
            // The modulo gives the closing column exactly the first one's angle, so both are
            // pushed out alike and the ball has no crack along the seam.
            float ph = 6.2831853f * float(j % sides) / float(sides);
            glm::vec3 n(std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph));
            // The noise is stretched to -1 to 1, so lump is the largest push either way: 0.22
            // keeps the factor between 0.78 and 1.22. The normals stay those of the plain sphere,
            // which keeps the shading soft.
            float k =
                1.0f + lump * (valueNoise(n.x * 2.1f + phase, n.z * 2.1f + n.y * 1.7f + phase) - 0.5f) * 2.0f;
            // Darker towards the bottom, 0.8 of the colour there and all of it on top, as a cheap
            // shadow within the crown.
            glm::vec4 shade = col * glm::vec4(glm::vec3(0.8f + 0.2f * (n.y * 0.5f + 0.5f)), 1.0f);
            m.vertices.push_back({centre + n * radius * k, n, {0, 0}, shade});
        }
    }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < sides; ++j) {
            unsigned a = start + i * (sides + 1) + j, b = a + sides + 1;
            m.indices.insert(m.indices.end(), {a, a + 1, b, a + 1, b + 1, b});
        }
}

const glm::vec4 kBark{0.33f, 0.24f, 0.16f, 1}, kBirchBark{0.82f, 0.80f, 0.74f, 1};

// Where the foliage texture is solid: bark and stems drawn with the leaves take their colour alone.
constexpr glm::vec2 kSolid{0.03f, 0.03f};

// A cone for a trunk in a foliage mesh: solid texture, the bark's colour.
void addTrunk(eng::Mesh& m, glm::vec3 base, float r0, float r1, float height, int seg, glm::vec4 col) {
    const unsigned start = unsigned(m.vertices.size());
    addCone(m, base, r0, r1, height, seg, col, col);
    for (std::size_t i = start; i < m.vertices.size(); ++i)
        m.vertices[i].uv = kSolid;
}

// One flat card: a quad round `centre` spanning `right` and `up` (half sizes), textured from the
// foliage texture's left half (leaves) or right half (grass). Both faces show it.
void addCard(eng::Mesh& m, glm::vec3 centre, glm::vec3 right, glm::vec3 up, bool grass, glm::vec3 normal,
             glm::vec4 col) {
    const unsigned b = unsigned(m.vertices.size());
    const float u0 = grass ? 0.5f : 0.0f, u1 = grass ? 1.0f : 0.5f;
    // A grass card stands on its foot: a darker colour low down, where the blades shade each other.
    const glm::vec4 foot = grass ? col * glm::vec4(0.7f, 0.7f, 0.7f, 1.0f) : col;
    m.vertices.push_back({centre - right - up, normal, {u0, 1}, foot});
    m.vertices.push_back({centre + right - up, normal, {u1, 1}, foot});
    m.vertices.push_back({centre + right + up, normal, {u1, 0}, col});
    m.vertices.push_back({centre - right + up, normal, {u0, 0}, col});
    m.indices.insert(m.indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
}

// A crown of leaf cards filling an ellipsoid, each turned and tilted its own way; their normals point
// out of the crown, so it is lit as a round mass rather than as flat cards.
void addCrown(eng::Mesh& m, glm::vec3 centre, glm::vec3 radius, int cards, float cardSize, unsigned seed,
              glm::vec4 col) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int i = 0; i < cards; ++i) {
        glm::vec3 p(u(rng), u(rng), u(rng));
        if (glm::length(p) > 1.0f) p = glm::normalize(p);
        p *= 0.75f;
        const glm::vec3 at = centre + p * radius;
        const float yaw = u(rng) * 3.14159265f, tilt = u(rng) * 0.7f;
        const glm::vec3 right = glm::vec3(std::cos(yaw), 0, std::sin(yaw)) * cardSize;
        const glm::vec3 up =
            glm::vec3(-std::sin(yaw) * std::sin(tilt), std::cos(tilt), std::cos(yaw) * std::sin(tilt)) *
            cardSize;
        const glm::vec3 n = glm::normalize(p + glm::vec3(0, 0.55f, 0));
        addCard(m, at, right, up, false, n, col * glm::vec4(glm::vec3(0.88f + 0.12f * u(rng)), 1.0f));
    }
}

// A star of grass cards standing on `foot`, `height` tall.
void addGrassStar(eng::Mesh& m, glm::vec3 foot, float width, float height, int cards, float turn,
                  glm::vec4 col) {
    for (int i = 0; i < cards; ++i) {
        const float a = turn + 3.14159265f * float(i) / float(cards);
        const glm::vec3 right = glm::vec3(std::cos(a), 0, std::sin(a)) * (width * 0.5f);
        const glm::vec3 up(0, height * 0.5f, 0);
        addCard(m, foot + up, right, up, true,
                glm::normalize(glm::vec3(0.3f * std::sin(a), 1, -0.3f * std::cos(a))), col);
    }
}

// The colours of leaves and grass by season, three of each species so a stand of one is not one
// colour: the vertex colours carry them, so each is its own mesh and the draws stay instanced.
using Shades = std::array<glm::vec4, 3>;
Shades broadleafShades(data::Season s) {
    switch (s) {
    case data::Season::Spring:
        return {{{0.50f, 0.74f, 0.28f, 1}, {0.58f, 0.80f, 0.34f, 1}, {0.93f, 0.80f, 0.86f, 1}}};
    case data::Season::Autumn:
        return {{{0.86f, 0.42f, 0.12f, 1}, {0.93f, 0.66f, 0.16f, 1}, {0.66f, 0.22f, 0.09f, 1}}};
    case data::Season::Snow:
        return {{{0.52f, 0.42f, 0.32f, 1}, {0.80f, 0.82f, 0.86f, 1}, {0.62f, 0.52f, 0.40f, 1}}};
    case data::Season::Summer:
        break;
    }
    return {{{0.27f, 0.48f, 0.17f, 1}, {0.33f, 0.55f, 0.20f, 1}, {0.24f, 0.42f, 0.16f, 1}}};
}
Shades birchShades(data::Season s) {
    switch (s) {
    case data::Season::Spring:
        return {{{0.58f, 0.80f, 0.33f, 1}, {0.66f, 0.86f, 0.38f, 1}, {0.55f, 0.75f, 0.30f, 1}}};
    case data::Season::Autumn:
        return {{{0.97f, 0.80f, 0.20f, 1}, {0.92f, 0.66f, 0.14f, 1}, {0.99f, 0.88f, 0.35f, 1}}};
    case data::Season::Snow:
        return {{{0.80f, 0.82f, 0.86f, 1}, {0.72f, 0.70f, 0.66f, 1}, {0.86f, 0.88f, 0.92f, 1}}};
    case data::Season::Summer:
        break;
    }
    return {{{0.42f, 0.60f, 0.24f, 1}, {0.48f, 0.66f, 0.27f, 1}, {0.38f, 0.55f, 0.22f, 1}}};
}
Shades bushShades(data::Season s) {
    switch (s) {
    case data::Season::Spring:
        return {{{0.42f, 0.66f, 0.24f, 1}, {0.50f, 0.70f, 0.28f, 1}, {0.90f, 0.88f, 0.70f, 1}}};
    case data::Season::Autumn:
        return {{{0.72f, 0.28f, 0.12f, 1}, {0.62f, 0.44f, 0.14f, 1}, {0.80f, 0.36f, 0.16f, 1}}};
    case data::Season::Snow:
        return {{{0.45f, 0.40f, 0.32f, 1}, {0.55f, 0.50f, 0.42f, 1}, {0.78f, 0.80f, 0.84f, 1}}};
    case data::Season::Summer:
        break;
    }
    return {{{0.24f, 0.42f, 0.16f, 1}, {0.30f, 0.48f, 0.18f, 1}, {0.22f, 0.38f, 0.15f, 1}}};
}
Shades grassShades(data::Season s, bool dry) {
    if (dry) return {{{0.72f, 0.64f, 0.38f, 1}, {0.78f, 0.70f, 0.42f, 1}, {0.66f, 0.58f, 0.34f, 1}}};
    switch (s) {
    case data::Season::Spring:
        return {{{0.40f, 0.66f, 0.22f, 1}, {0.46f, 0.72f, 0.26f, 1}, {0.36f, 0.60f, 0.20f, 1}}};
    case data::Season::Autumn:
        return {{{0.70f, 0.60f, 0.30f, 1}, {0.62f, 0.56f, 0.28f, 1}, {0.76f, 0.62f, 0.34f, 1}}};
    case data::Season::Snow:
        return {{{0.72f, 0.70f, 0.58f, 1}, {0.66f, 0.62f, 0.50f, 1}, {0.78f, 0.76f, 0.66f, 1}}};
    case data::Season::Summer:
        break;
    }
    return {{{0.36f, 0.54f, 0.19f, 1}, {0.42f, 0.58f, 0.22f, 1}, {0.32f, 0.50f, 0.18f, 1}}};
}

// Three tiers over a trunk, each starting below the tip of the one before (1.4 to 4.8, 3.2 to 6.2,
// 4.9 to 7.5), so no gap opens between them. The trunk's top at 2.0 is hidden in the lowest.
eng::MeshPtr conifer() {
    auto m = std::make_shared<eng::Mesh>();
    m->name = "conifer";
    addCone(*m, {0, 0, 0}, 0.22f, 0.12f, 2.0f, 6, kBark, kBark);
    glm::vec4 dark{0.11f, 0.25f, 0.13f, 1}, light{0.18f, 0.36f, 0.18f, 1};
    addCone(*m, {0, 1.4f, 0}, 2.2f, 0.0f, 3.4f, 9, dark, light);
    addCone(*m, {0, 3.2f, 0}, 1.7f, 0.0f, 3.0f, 9, dark, light);
    addCone(*m, {0, 4.9f, 0}, 1.15f, 0.0f, 2.6f, 8, dark, light);
    return m;
}

eng::MeshPtr broadleaf(glm::vec4 leaf, unsigned seed) {
    auto m = std::make_shared<eng::Mesh>();
    m->name = "broadleaf";
    addTrunk(*m, {0, 0, 0}, 0.3f, 0.18f, 3.4f, 7, kBark);
    addTrunk(*m, {0, 2.4f, 0}, 0.12f, 0.06f, 1.6f, 5, kBark); // a bough
    addCrown(*m, {0, 4.4f, 0}, {2.4f, 2.0f, 2.4f}, 16, 1.25f, seed, leaf);
    addCrown(*m, {1.3f, 3.8f, 0.4f}, {1.5f, 1.3f, 1.5f}, 6, 1.0f, seed + 1,
             leaf * glm::vec4(1.08f, 1.05f, 1, 1));
    addCrown(*m, {-1.1f, 4.0f, -0.7f}, {1.6f, 1.4f, 1.6f}, 6, 1.0f, seed + 2,
             leaf * glm::vec4(0.9f, 0.95f, 1, 1));
    addCrown(*m, {0.2f, 5.7f, -0.2f}, {1.4f, 1.2f, 1.4f}, 6, 1.0f, seed + 3,
             leaf * glm::vec4(1.1f, 1.08f, 1, 1));
    return m;
}

eng::MeshPtr birch(glm::vec4 leaf, unsigned seed) {
    auto m = std::make_shared<eng::Mesh>();
    m->name = "birch";
    addTrunk(*m, {0, 0, 0}, 0.16f, 0.08f, 6.8f, 6, kBirchBark);
    addCrown(*m, {0, 5.4f, 0}, {1.3f, 2.6f, 1.3f}, 14, 0.9f, seed, leaf);
    addCrown(*m, {0.3f, 3.9f, 0.2f}, {0.9f, 1.2f, 0.9f}, 5, 0.75f, seed + 1,
             leaf * glm::vec4(0.9f, 0.95f, 1, 1));
    return m;
}

eng::MeshPtr bush(glm::vec4 leaf, unsigned seed) {
    auto m = std::make_shared<eng::Mesh>();
    m->name = "bush";
    addCrown(*m, {0, 0.55f, 0}, {0.9f, 0.6f, 0.9f}, 7, 0.75f, seed, leaf);
    addCrown(*m, {0.6f, 0.4f, 0.3f}, {0.6f, 0.4f, 0.6f}, 4, 0.6f, seed + 1,
             leaf * glm::vec4(1.1f, 1.1f, 1, 1));
    addCrown(*m, {-0.5f, 0.38f, -0.3f}, {0.55f, 0.4f, 0.55f}, 4, 0.6f, seed + 2,
             leaf * glm::vec4(0.9f, 0.95f, 1, 1));
    return m;
}

eng::MeshPtr rock(unsigned seed) {
    auto m = std::make_shared<eng::Mesh>();
    // plantNature recognises rocks by this mesh name when it picks their density and zone share,
    // so the two must change together.
    m->name = "rock";
    addBlob(*m, {0, 0.25f, 0}, {1.0f, 0.65f, 0.85f}, seed, {0.52f, 0.50f, 0.47f, 1}, 0.35f, 4, 6);
    return m;
}

// A clump of grass: a few stars of blade cards, `height` tall.
eng::MeshPtr tuft(glm::vec4 col, float height, unsigned seed) {
    auto m = std::make_shared<eng::Mesh>();
    m->name = "grass tuft";
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int i = 0; i < 3; ++i) {
        const float a = u(rng) * 6.2831853f, r = i == 0 ? 0.0f : 0.22f + 0.1f * u(rng);
        const float h = height * (0.75f + 0.35f * u(rng));
        addGrassStar(*m, {std::cos(a) * r, 0, std::sin(a) * r}, h * 0.9f, h, 2, u(rng) * 3.1f,
                     col * glm::vec4(glm::vec3(0.9f + 0.15f * u(rng)), 1.0f));
    }
    return m;
}

// The three shades of one species, one mesh each.
template <class Make> std::vector<eng::MeshPtr> variants(const Shades& shades, unsigned seed, Make&& make) {
    std::vector<eng::MeshPtr> out;
    for (std::size_t i = 0; i < shades.size(); ++i)
        out.push_back(make(shades[i], seed + unsigned(i) * 17u));
    return out;
}

eng::MaterialPtr plantMaterial(const std::string& name, glm::vec4 tint, const char* shader = "lit") {
    auto m = std::make_shared<eng::Material>();
    m->name = name;
    m->shader = shader;
    m->color = tint;
    m->group = eng::DrawGroup::Vegetation;
    return m;
}

// Grass cards cast no shadow: from a tuft it would be a smudge of a few texels, and a field of them
// fills the sun's map.
eng::MaterialPtr grassMaterial(const std::string& name) {
    auto m = plantMaterial(name, {1, 1, 1, 1}, "foliage");
    m->castsShadows = false;
    return m;
}

} // namespace

void buildMeadow(eng::Scene& s, eng::SceneObject& parent, float size, float clear, float drop) {
    const GroundPalette& pal = groundPalette(DrivingKind::Hills);
    auto m = std::make_shared<eng::Mesh>();
    m->name = "meadow";
    const int n = 40;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            float x = (float(i) / n - 0.5f) * size, z = (float(j) / n - 0.5f) * size;
            float nz = valueNoise(x * 0.08f + 3.0f, z * 0.08f) * 0.7f + valueNoise(x * 0.3f, z * 0.3f) * 0.3f;
            glm::vec3 c = glm::mix(pal.grass, pal.grassLight, nz);
            // Worn ground where the vehicles stand.
            float worn = 1.0f - smoothstep(clear * 0.6f, clear * 1.1f, std::sqrt(x * x + z * z));
            c = glm::mix(c, pal.dirt, worn * 0.6f);
            m->vertices.push_back({{x, -drop, z}, {0, 1, 0}, {0, 0}, {c, 1.0f - worn * 0.6f}});
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            unsigned a = unsigned(j * (n + 1) + i), b = a + 1, c = a + n + 1, d = c + 1;
            m->indices.insert(m->indices.end(), {a, c, b, b, c, d});
        }
    auto mat = plantMaterial("meadow", {1, 1, 1, 1});
    mat->shader = "terrain";
    mat->group = eng::DrawGroup::Terrain;
    auto& ground = s.createObject("Meadow", &parent);
    auto& r = ground.addComponent<eng::MeshRenderer>();
    r.mesh = m;
    r.setCommonMaterial(mat);

    struct Kind {
        const char* name;
        std::vector<eng::MeshPtr> meshes;
        eng::MaterialPtr material;
        int count;
        float nearest, farthest, minScale, maxScale;
    };
    const data::Season summer = data::Season::Summer;
    auto foliage = [](const char* name) { return plantMaterial(name, {1, 1, 1, 1}, "foliage"); };
    const Kind kinds[] = {
        {"Broadleaf", variants(broadleafShades(summer), 11, broadleaf), foliage("broadleaf"), 14, clear + 9,
         size * 0.45f, 0.8f, 1.3f},
        {"Conifer",
         {conifer()},
         plantMaterial("conifer", {1, 1, 1, 1}),
         10,
         clear + 12,
         size * 0.45f,
         0.8f,
         1.4f},
        {"Birch", variants(birchShades(summer), 21, birch), foliage("birch"), 8, clear + 7, size * 0.4f, 0.8f,
         1.2f},
        {"Bush", variants(bushShades(summer), 31, bush), foliage("bush"), 18, clear + 3, size * 0.4f, 0.6f,
         1.4f},
        {"Rock", {rock(51)}, plantMaterial("rock", {1, 1, 1, 1}), 8, clear + 2, size * 0.4f, 0.3f, 1.2f},
        {"Grass",
         variants(grassShades(summer, false), 42, [](glm::vec4 c, unsigned s) { return tuft(c, 0.6f, s); }),
         grassMaterial("grass"), 160, clear * 0.8f, size * 0.3f, 0.8f, 1.5f},
        {"Dry Grass",
         variants(grassShades(summer, true), 41, [](glm::vec4 c, unsigned s) { return tuft(c, 0.55f, s); }),
         grassMaterial("dry grass"), 60, clear * 0.8f, size * 0.3f, 0.8f, 1.4f},
    };
    std::mt19937 rng(2024u);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (const Kind& k : kinds) {
        for (int i = 0; i < k.count; ++i) {
            float a = u(rng) * 6.2831853f, r = k.nearest + (k.farthest - k.nearest) * u(rng);
            auto& o = s.createObject(k.name, &parent);
            o.transform().setLocalPosition({std::cos(a) * r, -drop - 0.03f, std::sin(a) * r});
            float scale = k.minScale + (k.maxScale - k.minScale) * u(rng);
            o.transform().setLocalRotation(glm::angleAxis(u(rng) * 6.2831853f, glm::vec3(0, 1, 0)));
            o.transform().setLocalScale(glm::vec3(scale));
            auto& mr = o.addComponent<eng::MeshRenderer>();
            mr.mesh = k.meshes[std::size_t(i) % k.meshes.size()];
            mr.setCommonMaterial(k.material);
        }
    }
}

namespace {

// One plant's place, free of scene objects and meshes, so a planting can be kept and used again
// for a scene built later.
struct Planted {
    int kind; // into the plant kinds, in their order
    glm::vec3 at;
    glm::quat rotation;
    glm::vec3 scale;
};

// The planting of each scene's track and look met so far in this process (a handful: one per level);
// any other track is planted afresh.
template <class Work>
std::vector<Planted> keptPlanting(const Track& t, DrivingKind kind, const data::LevelLook& look,
                                  Work&& work) {
    struct Kept {
        const Track* track;
        DrivingKind kind;
        float trees, rocks, snowLine;
        std::vector<Planted> planting;
    };
    if (!keptGround(t)) return work();
    static std::mutex mutex;
    static std::vector<std::unique_ptr<Kept>> kept;
    std::lock_guard lock(mutex);
    for (const auto& k : kept)
        if (k->track == &t && k->kind == kind && k->trees == look.treeDensity &&
            k->rocks == look.rockDensity && k->snowLine == look.snowLine)
            return k->planting;
    kept.push_back(
        std::make_unique<Kept>(Kept{&t, kind, look.treeDensity, look.rockDensity, look.snowLine, work()}));
    return kept.back()->planting;
}

} // namespace

void plantNature(eng::Scene& s, eng::SceneObject& parent, const Track& t, DrivingKind kind,
                 const data::LevelLook& look) {
    const bool hills = kind == DrivingKind::Hills;
    struct Kind {
        const char* name;
        std::vector<eng::MeshPtr> meshes; // shades of one species, taken in turn
        eng::MaterialPtr material;
        int count;
        float nearest, farthest; // from the road's centre line
        float minScale, maxScale;
        float maxSlope;
        bool tree = false; // else a rock, bush or tuft
        int cluster = 1;   // stands in clumps of this many, a metre or two apart
        float sink = 0.0f; // times its scale, into the ground
    };
    const float road = t.settings.trackHalfWidth;
    const data::Season season = look.season;
    auto foliage = [](const char* name) { return plantMaterial(name, {1, 1, 1, 1}, "foliage"); };
    auto grass = [](float height) {
        return [height](glm::vec4 c, unsigned s) { return tuft(c, height, s); };
    };
    // Evergreens pale under snow and frost.
    const glm::vec4 needles = season == data::Season::Snow ? glm::vec4(0.9f, 0.95f, 1.0f, 1) : glm::vec4(1);
    std::vector<Kind> kinds = {
        {"Conifer",
         {conifer()},
         plantMaterial("conifer", needles),
         hills ? 160 : 420,
         road + 12,
         320,
         0.8f,
         1.5f,
         0.45f,
         true},
        {"Broadleaf", variants(broadleafShades(season), 11, broadleaf), foliage("broadleaf"),
         hills ? 300 : 90, road + 12, 300, 0.8f, 1.35f, 0.3f, true},
        {"Birch", variants(birchShades(season), 21, birch), foliage("birch"), hills ? 150 : 60, road + 10,
         220, 0.8f, 1.3f, 0.3f, true},
        {"Bush", variants(bushShades(season), 31, bush), foliage("bush"), hills ? 380 : 240, road + 4, 160,
         0.6f, 1.5f, 0.4f},
        {"Rock",
         {rock(51), rock(53)},
         plantMaterial("rock", {1, 1, 1, 1}),
         hills ? 90 : 240,
         road + 4,
         260,
         0.4f,
         2.2f,
         0.9f,
         false,
         1,
         0.3f},
        {"Boulder",
         {rock(52)},
         plantMaterial("boulder", {0.92f, 0.9f, 0.88f, 1}),
         hills ? 40 : 120,
         road + 12,
         300,
         1.5f,
         3.5f,
         0.9f,
         false,
         1,
         0.25f},
        {"Grass", variants(grassShades(season, false), 42, grass(0.6f)), grassMaterial("grass"),
         hills ? 1400 : 800, road + 0.5f, 45, 0.8f, 1.6f, 0.35f},
        {"Dry Grass", variants(grassShades(season, true), 41, grass(0.55f)), grassMaterial("dry grass"),
         hills ? 500 : 600, road + 0.5f, 45, 0.8f, 1.5f, 0.35f},
        // Tall grass in clumps along the verges, where the wheels brush it.
        {"Tall Grass", variants(grassShades(season, false), 61, grass(1.1f)), grassMaterial("tall grass"),
         hills ? 1800 : 900, road + 0.4f, road + 7.0f, 0.8f, 1.3f, 0.35f, false, 6},
    };
    // Where each plant stands: worked out once per process for each scene and look, since a level
    // loaded again (a restart, the next replay a server checks) would only work it out the same.
    auto where = [&](const std::vector<Kind>& kinds) {
        std::vector<Planted> planting;
        std::mt19937 rng(t.settings.seed * 7919u + 17u);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        const int n = int(t.path.size());
        float range = std::max(t.maxHeight - t.minHeight, 1.0f);
        // How thick each zone of the route grows trees and lies with rocks, against the level's own count.
        auto zoneShare = [&](int pathIndex, bool tree, bool rock) {
            int wp = int(std::int64_t(pathIndex) * t.count() / std::max(n, 1));
            switch (t.zones.empty() ? data::sceneryAt(kind, wp) : data::sceneryAt(t.zones, wp)) {
            case data::Scenery::Forest:
                return tree ? 1.0f : rock ? 0.5f : 0.8f;
            case data::Scenery::Meadow:
                return tree ? 0.25f : rock ? 0.4f : 1.0f;
            case data::Scenery::Lakeside:
                return tree ? 0.6f : rock ? 0.6f : 1.0f;
            case data::Scenery::Ridge:
                return tree ? 0.15f : rock ? 1.0f : 0.5f;
            case data::Scenery::Snowfield:
                return tree ? 0.05f : rock ? 0.7f : 0.2f;
            }
            return 1.0f;
        };
        for (std::size_t ki = 0; ki < kinds.size(); ++ki) {
            const Kind& k = kinds[ki];
            const bool rock = k.meshes.front()->name == "rock";
            const float wanted = k.tree ? look.treeDensity : rock ? look.rockDensity / 0.3f : 1.0f;
            const int count = int(float(k.count) * std::clamp(wanted, 0.0f, 3.0f) *
                                  (k.tree ? 1.6f
                                   : rock ? 1.6f
                                          : 1.0f));
            glm::vec3 clump(0.0f);
            for (int placed = 0, tries = 0; placed < count && tries < count * 20; ++tries) {
                glm::vec3 at;
                if (k.cluster > 1 && placed % k.cluster != 0) {
                    // The rest of a clump, round its first.
                    float a = u(rng) * 6.2831853f, r = 0.4f + 1.4f * u(rng);
                    at = glm::vec3(clump.x + std::cos(a) * r, 0, clump.z + std::sin(a) * r);
                } else {
                    // Beside a random point of the road, at a distance weighted towards the road.
                    const int pathIndex = int(std::size_t(u(rng) * float(n)) % n);
                    const glm::vec3& c = t.path[pathIndex];
                    if (u(rng) > zoneShare(pathIndex, k.tree, rock)) continue;
                    float a = u(rng) * 6.2831853f, r = k.nearest + (k.farthest - k.nearest) * u(rng) * u(rng);
                    at = glm::vec3(c.x + std::cos(a) * r, 0, c.z + std::sin(a) * r);
                }
                float lim = -t.origin - 10.0f;
                if (std::abs(at.x) > lim || std::abs(at.z) > lim) continue;
                // Clear of every part of the road, not only the point it was placed from.
                bool clear = true;
                for (int i = 0; i < n && clear; i += 2)
                    clear = glm::length(glm::vec2(at.x - t.path[i].x, at.z - t.path[i].z)) > k.nearest;
                for (const Lake& l : t.lakes)
                    clear = clear &&
                            glm::length(glm::vec2(at.x - l.centre.x, at.z - l.centre.z)) > l.radius * 1.7f;
                if (!clear) continue;
                glm::vec3 normal = fineNormal(t, at.x, at.z);
                if (1.0f - normal.y > k.maxSlope) continue;
                at.y = std::min(terrainMeshHeight(t, at.x, at.z), t.heightAt(at.x, at.z)) - 0.05f;
                // No trees on the snowy tops, nor above the level's snow line.
                if (groundPalette(kind).snowCaps && (at.y - t.minHeight) / range > 0.78f && k.maxSlope < 0.8f)
                    continue;
                if (k.tree && at.y > look.snowLine + 4.0f) continue;
                float scale = k.minScale + (k.maxScale - k.minScale) * u(rng);
                // Rocks sit in the ground, not on it.
                at.y -= k.sink * scale;
                if (k.cluster > 1 && placed % k.cluster == 0) clump = at;
                Planted p{int(ki), at, {}, {}};
                p.rotation = glm::angleAxis(u(rng) * 6.2831853f, glm::vec3(0, 1, 0));
                p.scale = glm::vec3(scale, scale * (0.85f + 0.3f * u(rng)), scale);
                planting.push_back(p);
                ++placed;
            }
        }
        return planting;
    };
    const std::vector<Planted> planting = keptPlanting(t, kind, look, [&] { return where(kinds); });
    std::size_t next = 0;
    for (std::size_t ki = 0; ki < kinds.size(); ++ki) {
        const Kind& k = kinds[ki];
        auto& group = s.createObject(k.name, &parent);
        for (; next < planting.size() && planting[next].kind == int(ki); ++next) {
            const Planted& p = planting[next];
            auto& o = s.createObject(k.name, &group);
            o.transform().setPosition(p.at);
            o.transform().setRotation(p.rotation);
            o.transform().setLocalScale(p.scale);
            auto& mr = o.addComponent<eng::MeshRenderer>();
            mr.mesh = k.meshes[next % k.meshes.size()];
            mr.setCommonMaterial(k.material);
        }
    }
}

} // namespace content
