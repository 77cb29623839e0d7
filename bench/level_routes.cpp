// How much the levels' routes share: for each pair of levels 1 to the last, the share of one's route
// length (spawn, gates, destination) that lies within 10 m of the other's, both ways, and the pairs
// above 15 %. Prints its figures; asserts nothing.
// Usage: level_routes [METRES]
#include "content/Levels.h"
#include "data/LevelTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The route as points about a metre apart, on the ground's plane.
std::vector<glm::vec2> denseRoute(int level) {
    const content::DrivingKind kind = data::kindOf(level);
    const content::Track& t = content::track(kind);
    content::LevelPlan plan = content::planLevel(t, kind, level);
    std::vector<glm::vec2> out;
    const content::SpawnPoint start = content::spawnLayout(t, kind)[data::entriesOf(level).spawn];
    glm::vec2 last(start.position.x, start.position.z);
    out.push_back(last);
    for (const glm::vec3& p : plan.route) {
        const glm::vec2 next(p.x, p.z);
        const int steps = std::max(1, int(std::ceil(glm::length(next - last))));
        for (int i = 1; i <= steps; ++i)
            out.push_back(last + (next - last) * (float(i) / float(steps)));
        last = next;
    }
    return out;
}

// The share of `a`'s points within `metres` of some point of `b`.
double shareNear(const std::vector<glm::vec2>& a, const std::vector<glm::vec2>& b, float metres) {
    int near = 0;
    for (const glm::vec2& p : a)
        for (const glm::vec2& q : b)
            if (glm::length(p - q) <= metres) {
                ++near;
                break;
            }
    return a.empty() ? 0.0 : double(near) / double(a.size());
}

} // namespace

int main(int argc, char** argv) {
    const float metres = argc > 1 ? float(std::atof(argv[1])) : 10.0f;
    const int last = data::lastLevel();
    std::vector<std::vector<glm::vec2>> routes(last + 1);
    for (int level = 1; level <= last; ++level)
        routes[level] = denseRoute(level);
    std::printf("level  scene      route m  most shared with (share of its length within %.0f m)\n", metres);
    int above = 0, pairs = 0;
    double worst = 0.0;
    for (int a = 1; a <= last; ++a) {
        double most = 0.0;
        int with = 0;
        for (int b = 1; b <= last; ++b) {
            if (b == a || data::kindOf(a) != data::kindOf(b)) continue; // the scenes lie apart
            const double s = shareNear(routes[a], routes[b], metres);
            if (s > most) most = s, with = b;
        }
        std::printf("%5d  %-9s  %7zu  level %2d, %5.1f %%\n", a, data::sceneName(data::kindOf(a)),
                    routes[a].size(), with, most * 100.0);
    }
    for (int a = 1; a <= last; ++a)
        for (int b = a + 1; b <= last; ++b) {
            ++pairs;
            if (data::kindOf(a) != data::kindOf(b)) continue;
            const double s =
                std::max(shareNear(routes[a], routes[b], metres), shareNear(routes[b], routes[a], metres));
            worst = std::max(worst, s);
            above += s > 0.15;
        }
    std::printf("%d of %d pairs share more than 15 %% (either way); the most: %.1f %%\n", above, pairs,
                worst * 100.0);
    return 0;
}
