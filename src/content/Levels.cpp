#include "content/Levels.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace content {

namespace {

float yawOf(glm::vec3 dir) {
    return glm::degrees(std::atan2(dir.x, dir.z));
}

SpawnPoint shortOf(const Track& t, int wp) {
    glm::vec3 p = t.before(wp, kShortOf, 0.6f);
    return {p, yawOf(t.direction(wp))};
}

int wrap(int i, int n) {
    return ((i % n) + n) % n;
}

// Waypoints from `from` up to and including `to`, forwards round the loop.
void forwards(const Track& t, int from, int to, std::vector<glm::vec3>& out) {
    int n = t.count();
    for (int i = from;; i = wrap(i + 1, n)) {
        out.push_back(t.waypoints[i]);
        if (i == wrap(to, n)) break;
    }
}

} // namespace

const std::vector<int>& firstWaypoints(DrivingKind kind) {
    static const std::vector<int> hills{4, 12, 22, 35, 49, 56, 62, 81, 102, 115, 128, 151, 0, 12};
    static const std::vector<int> mountains{92, 111, 121, 127, 0, 0, 31, 57, 84, 92, 111, 121, 127, 0};
    return kind == DrivingKind::Hills ? hills : mountains;
}

TrackSettings trackSettings(DrivingKind kind) {
    TrackSettings s;
    if (kind == DrivingKind::Hills) {
        s.seed = 20261222;
        s.waypointCount = 152;
    } else {
        s.seed = 4242;
        s.waypointCount = 128;
        s.hillAmplitude = 30.0f;
        s.ridgeAmplitude = 75.0f;
        s.maxGrade = 0.11f;
        s.loopWobble = 0.12f;
        s.lakeEvery = 32;
    }
    return s;
}

const Track& track(DrivingKind kind) {
    static std::mutex m;
    static std::map<DrivingKind, Track> made;
    std::lock_guard lock(m);
    auto it = made.find(kind);
    if (it != made.end()) return it->second;
    Track t = generateTrack(trackSettings(kind));
    if (kind == DrivingKind::Mountains) {
        glm::vec3 top = t.beside(0, kHillSide);
        t.shapeHill({top.x, top.z}, t.waypoints[0].y, kHillHeight, kHillRadius, 8.0f);
    }
    return made.emplace(kind, std::move(t)).first->second;
}

int localLevel(int level) {
    return level < 15 ? level : level - 14;
}

std::vector<SpawnPoint> spawnLayout(const Track& t, DrivingKind kind) {
    const auto& first = firstWaypoints(kind);
    std::vector<SpawnPoint> out;
    for (int j = 0; j < 14; ++j)
        out.push_back(shortOf(t, first[j]));
    if (kind == DrivingKind::Hills) {
        // Level 14 starts beside waypoint 12 and drives back towards waypoint 0.
        out[13].yaw += 180.0f;
        out.push_back(shortOf(t, 0));  // 14: level 14's end, the garage drive's start
        out.push_back(shortOf(t, 60)); // 15: the garage drive's end
    } else {
        // Level 19 ends (and level 20 begins) on a hilltop beside waypoint 0, facing down to it.
        glm::vec3 top = t.beside(0, kHillSide, 0.6f);
        glm::vec3 down = t.waypoints[0] - top;
        out[5] = {top, yawOf(down)};
        out.push_back(shortOf(t, 90)); // 14: level 28's end and the start of level 29 here
        out.push_back(shortOf(t, 30)); // 15: level 29's end
    }
    return out;
}

LevelPlan planLevel(const Track& t, DrivingKind kind, int level) {
    const auto& first = firstWaypoints(kind);
    auto spawns = spawnLayout(t, kind);
    int local = std::min(localLevel(level), 15);
    int start = std::min(local - 1, kSpawnPoints - 2); // past the table: the last two entries
    int end = start + 1;
    LevelPlan plan;
    plan.goal = spawns[end].position;
    const int n = t.count();
    bool hills = kind == DrivingKind::Hills;

    if (hills && local == 14) {
        for (int i = 11; i >= 0; --i)
            plan.route.push_back(t.waypoints[i]);
    } else if (!hills && local == 5) {
        // The climb: straight up the hill.
    } else if (start >= 14) {
        // The garage drive (and anything after it): on along the route from the checkpoint's start.
        int from = hills ? 0 : 90;
        int to = wrap((hills ? 60 : 30) - 1, n);
        forwards(t, from, to, plan.route);
    } else {
        int from = first[start];
        int to = wrap((end < 14 ? first[end] : (hills ? 60 : 90)) - 1, n);
        forwards(t, from, to, plan.route);
    }
    plan.route.push_back(plan.goal);
    return plan;
}

} // namespace content
