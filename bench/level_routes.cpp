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

int main(int argc, char** argv) {
    const float metres = argc > 1 ? float(std::atof(argv[1])) : 10.0f;
    const int last = data::lastLevel();
    std::vector<std::vector<glm::vec2>> routes(last + 1);
    for (int level = 1; level <= last; ++level)
        routes[level] = content::drivenLine(level);
    std::printf("level  scene      route m  most shared with (share of its length within %.0f m)\n", metres);
    int above = 0, pairs = 0;
    double worst = 0.0;
    for (int a = 1; a <= last; ++a) {
        double most = 0.0;
        int with = 0;
        for (int b = 1; b <= last; ++b) {
            if (b == a) continue;
            const double s = content::shareWithin(routes[a], routes[b], metres);
            if (s > most) most = s, with = b;
        }
        std::printf("%5d  %-9s  %7zu  level %2d, %5.1f %%\n", a, data::sceneName(data::kindOf(a)),
                    routes[a].size(), with, most * 100.0);
    }
    for (int a = 1; a <= last; ++a)
        for (int b = a + 1; b <= last; ++b) {
            ++pairs;
            const double s = std::max(content::shareWithin(routes[a], routes[b], metres),
                                      content::shareWithin(routes[b], routes[a], metres));
            worst = std::max(worst, s);
            above += s > 0.15;
        }
    std::printf("%d of %d pairs share more than 15 %% (either way); the most: %.1f %%\n", above, pairs,
                worst * 100.0);
    return 0;
}
