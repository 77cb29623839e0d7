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
    static const auto of = [](DrivingKind k) {
        std::vector<int> out;
        for (int local = 1; local <= 14; ++local)
            if (const data::Level* l = data::levelAt(k, local)) out.push_back(l->firstWaypoint);
        return out;
    };
    static const std::vector<int> hills = of(DrivingKind::Hills), mountains = of(DrivingKind::Mountains);
    return kind == DrivingKind::Hills ? hills : mountains;
}

int hillWaypoint(DrivingKind kind) {
    const data::Level* climb = data::climbLevel(kind);
    return climb ? climb->firstWaypoint : 0;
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
    if (data::climbLevel(kind)) {
        const int at = hillWaypoint(kind);
        glm::vec3 top = t.beside(at, kHillSide);
        t.shapeHill({top.x, top.z}, t.waypoints[at].y, kHillHeight, kHillRadius, 8.0f);
    }
    return made.emplace(kind, std::move(t)).first->second;
}

std::vector<SpawnPoint> spawnLayout(const Track& t, DrivingKind kind) {
    std::vector<SpawnPoint> out;
    for (int wp : data::entryWaypoints(kind))
        out.push_back(shortOf(t, wp));
    for (const data::Level& l : data::levels()) {
        if (l.kind != kind) continue;
        if (l.route == data::RouteShape::Backwards) out[l.spawnEntry].yaw += 180.0f;
        if (l.route == data::RouteShape::Climb) {
            // The climb ends (and the level after it begins) on the hilltop, facing down to the route.
            glm::vec3 top = t.beside(l.firstWaypoint, kHillSide, 0.6f);
            glm::vec3 down = t.waypoints[l.firstWaypoint] - top;
            out[l.destinationEntry] = {top, yawOf(down)};
        }
    }
    return out;
}

LevelPlan planLevel(const Track& t, DrivingKind kind, int level) {
    const std::vector<int> at = data::entryWaypoints(kind);
    auto spawns = spawnLayout(t, kind);
    // Past the table: the last two entries.
    int start = std::clamp(data::entriesOf(level).spawn, 0, kSpawnPoints - 2);
    int end = start + 1;
    LevelPlan plan;
    plan.goal = spawns[end].position;
    const int n = t.count();
    // The shape of the level this scene plays from that entry; a drive past its levels goes on.
    const data::Level* row = data::levelAt(kind, start + 1);
    switch (row ? row->route : data::RouteShape::Forwards) {
    case data::RouteShape::Backwards:
        for (int i = wrap(at[start] - 1, n);; i = wrap(i - 1, n)) {
            plan.route.push_back(t.waypoints[i]);
            if (i == wrap(at[end], n)) break;
        }
        break;
    case data::RouteShape::Climb:
        // Straight up the hill.
        break;
    case data::RouteShape::Forwards:
        forwards(t, at[start], wrap(at[end] - 1, n), plan.route);
        break;
    }
    plan.route.push_back(plan.goal);
    return plan;
}

} // namespace content
