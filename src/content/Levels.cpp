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

int hillWaypoint(DrivingKind kind) {
    const data::Level* hill = data::hillLevel(kind);
    return hill ? hill->firstWaypoint : 0;
}

TrackSettings trackSettings(DrivingKind kind) {
    TrackSettings s;
    if (kind == DrivingKind::Hills) {
        s.seed = 20261222;
        s.waypointCount = data::routeWaypoints(kind);
    } else {
        s.seed = 4242;
        s.waypointCount = data::routeWaypoints(kind);
        s.hillAmplitude = 30.0f;
        s.ridgeAmplitude = 75.0f;
        s.maxGrade = 0.11f;
        s.loopWobble = 0.12f;
        s.loopDetail = 0.12f;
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
    if (data::hillLevel(kind)) {
        const int at = hillWaypoint(kind);
        glm::vec3 top = t.beside(at, kHillSide);
        t.shapeHill({top.x, top.z}, t.waypoints[at].y, kHillHeight, kHillRadius, 8.0f);
    }
    return made.emplace(kind, std::move(t)).first->second;
}

namespace {

SpawnPoint startOf(const Track& t, const data::Level& l) {
    if (l.route == data::RouteShape::FromHill) {
        glm::vec3 top = t.beside(l.firstWaypoint, kHillSide, 0.6f);
        return {top, yawOf(t.waypoints[l.firstWaypoint] - top)};
    }
    return shortOf(t, wrap(l.firstWaypoint - l.leadIn, t.count()));
}

SpawnPoint endOf(const Track& t, const data::Level& l) {
    return shortOf(t, wrap(l.firstWaypoint + l.checkpoints, t.count()));
}

} // namespace

std::vector<SpawnPoint> spawnLayout(const Track& t, DrivingKind kind) {
    std::vector<SpawnPoint> out(data::spawnPointCount(), shortOf(t, 0));
    for (int entry = 0; entry < data::spawnPointCount(); ++entry) {
        if (const data::Level* l = data::levelStartingAt(kind, entry))
            out[entry] = startOf(t, *l);
        else if (const data::Level* e = data::levelEndingAt(kind, entry))
            out[entry] = endOf(t, *e);
    }
    return out;
}

LevelPlan planLevel(const Track& t, DrivingKind kind, int level) {
    const data::Level* row = data::findLevel(level);
    if (!row) row = data::findLevel(data::garageDrive()); // past the table: the garage drive again
    // A level played in the other scene (Next after level 14) starts and ends on this scene's entries
    // of its number: drive the level this scene lays out there.
    if (row->kind != kind && row->number != data::garageDrive())
        if (const data::Level* here = data::levelStartingAt(kind, row->spawnEntry)) row = here;
    const int n = t.count();
    LevelPlan plan;
    plan.goal = endOf(t, *row).position;
    if (row->route == data::RouteShape::Forwards)
        for (int i = row->leadIn; i > 0; --i)
            plan.route.push_back(t.waypoints[wrap(row->firstWaypoint - i, n)]);
    forwards(t, row->firstWaypoint, wrap(row->firstWaypoint + row->checkpoints - 1, n), plan.route);
    plan.route.push_back(plan.goal);
    return plan;
}

} // namespace content
