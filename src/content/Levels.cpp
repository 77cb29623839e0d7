#include "content/Levels.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace content {

namespace {

// The x component comes first so that +Z gives 0 and +X gives 90 degrees.
float yawOf(glm::vec3 dir) {
    return glm::degrees(std::atan2(dir.x, dir.z));
}

SpawnPoint shortOf(const Track& t, int wp) {
    glm::vec3 p = t.before(wp, kShortOf, 0.6f);
    return {p, yawOf(t.direction(wp))};
}

// The second addition brings negative numbers into range: with n = 152, -1 becomes 151 and 152
// becomes 0.
int wrap(int i, int n) {
    return ((i % n) + n) % n;
}

// Waypoints from `from` up to and including `to`, forwards round the loop.
void forwards(const Track& t, int from, int to, std::vector<glm::vec3>& out) {
    int n = t.count();
    // `from` indexes the list before it is wrapped, so it must already lie in 0..n-1. With n =
    // 152, from 150 to 1 yields 150, 151, 0, 1; equal ends yield one waypoint.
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

namespace {

std::mutex gGroundsMutex;
// Every ground made: the scenes' by kind, the levels' by number (and a player's own file by its id).
std::map<DrivingKind, Track> gScenes;
std::map<std::pair<int, std::uint32_t>, Track> gLevels;

// The hill a level starts on, beside its first waypoint.
void raiseHill(Track& t, int at) {
    glm::vec3 top = t.beside(at, kHillSide);
    t.shapeHill({top.x, top.z}, t.waypoints[at].y, kHillHeight, kHillRadius, 8.0f);
}

} // namespace

const Track& track(DrivingKind kind) {
    std::lock_guard lock(gGroundsMutex);
    auto it = gScenes.find(kind);
    if (it != gScenes.end()) return it->second;
    Track t = generateTrack(trackSettings(kind));
    if (data::hillLevel(kind)) raiseHill(t, hillWaypoint(kind));
    return gScenes.emplace(kind, std::move(t)).first->second;
}

TrackSettings levelTrackSettings(const data::Level& level) {
    TrackSettings s = trackSettings(level.kind);
    const data::LevelGround& g = level.ground;
    s.seed = s.seed + 7919u * unsigned(level.number);
    for (const auto& p : g.points)
        s.routePoints.push_back({p[0], p[1]});
    s.features = g.features;
    s.trackHalfWidth = g.halfWidth;
    s.maxBank = g.banking;
    return s;
}

const Track& groundFor(DrivingKind kind, int level) {
    const data::Level* row = data::findLevel(level);
    if (!row || !row->ground.own()) return track(kind);
    const std::pair<int, std::uint32_t> key{row->number,
                                            data::isOwnLevel(row->number) ? data::ownLevelId() : 0u};
    {
        std::lock_guard lock(gGroundsMutex);
        auto it = gLevels.find(key);
        if (it != gLevels.end()) return it->second;
    }
    Track t = generateTrack(levelTrackSettings(*row));
    t.zones = row->ground.zones;
    if (row->route == data::RouteShape::FromHill) raiseHill(t, row->firstWaypoint);
    std::lock_guard lock(gGroundsMutex);
    return gLevels.emplace(key, std::move(t)).first->second; // made meanwhile by another: that one
}

bool keptGround(const Track& t) {
    std::lock_guard lock(gGroundsMutex);
    for (const auto& [kind, kept] : gScenes)
        if (&kept == &t) return true;
    for (const auto& [key, kept] : gLevels)
        if (&kept == &t) return true;
    return false;
}

namespace {

SpawnPoint startOf(const Track& t, const data::Level& l) {
    if (l.route == data::RouteShape::FromHill) {
        glm::vec3 top = t.beside(l.firstWaypoint, kHillSide, 0.6f);
        return {top, yawOf(t.waypoints[l.firstWaypoint] - top)};
    }
    return shortOf(t, wrap(l.firstWaypoint - l.leadIn, t.count()));
}

// With first waypoint 10 and 5 checkpoints the gates are 10 to 14, and the end stands short of 15.
SpawnPoint endOf(const Track& t, const data::Level& l) {
    return shortOf(t, wrap(l.firstWaypoint + l.checkpoints, t.count()));
}

} // namespace

std::vector<SpawnPoint> spawnLayout(const Track& t, DrivingKind kind, int level) {
    std::vector<SpawnPoint> out(data::spawnPointCount(), shortOf(t, 0));
    for (int entry = 0; entry < data::spawnPointCount(); ++entry) {
        if (const data::Level* l = data::levelStartingAt(kind, entry))
            out[entry] = startOf(t, *l);
        else if (const data::Level* e = data::levelEndingAt(kind, entry))
            out[entry] = endOf(t, *e);
    }
    // A level on its own ground starts and ends on it, in whichever scene it is played.
    if (const data::Level* own = data::findLevel(level); own && own->ground.own()) {
        const data::Entries e = data::entriesOf(level);
        if (e.spawn >= 0 && e.spawn < int(out.size())) out[std::size_t(e.spawn)] = startOf(t, *own);
        if (e.destination >= 0 && e.destination < int(out.size()))
            out[std::size_t(e.destination)] = endOf(t, *own);
    }
    return out;
}

LevelPlan planLevel(const Track& t, DrivingKind kind, int level) {
    const data::Level* row = data::findLevel(level);
    if (!row) row = data::findLevel(data::garageDrive()); // past the table: the garage drive again
    // A level played in the other scene (Next after level 14) starts and ends on this scene's entries
    // of its number: drive the level this scene lays out there.
    if (row->kind != kind && row->number != data::garageDrive() && !row->ground.own())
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

std::vector<glm::vec2> drivenLine(int level) {
    const DrivingKind kind = data::kindOf(level);
    const Track& t = groundFor(kind, level);
    const LevelPlan plan = planLevel(t, kind, level);
    const SpawnPoint start = spawnLayout(t, kind, level)[std::size_t(data::entriesOf(level).spawn)];
    std::vector<glm::vec2> out;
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

double shareWithin(const std::vector<glm::vec2>& a, const std::vector<glm::vec2>& b, float metres) {
    // b's points by cells of `metres`, so that each of a's looks only at the cells round it.
    std::map<std::pair<int, int>, std::vector<glm::vec2>> cells;
    auto cellOf = [&](glm::vec2 p) {
        return std::pair<int, int>{int(std::floor(p.x / metres)), int(std::floor(p.y / metres))};
    };
    for (const glm::vec2& q : b)
        cells[cellOf(q)].push_back(q);
    std::size_t near = 0;
    for (const glm::vec2& p : a) {
        const auto [cx, cz] = cellOf(p);
        bool hit = false;
        for (int dx = -1; dx <= 1 && !hit; ++dx)
            for (int dz = -1; dz <= 1 && !hit; ++dz)
                if (auto it = cells.find({cx + dx, cz + dz}); it != cells.end())
                    for (const glm::vec2& q : it->second)
                        if (glm::length(p - q) <= metres) {
                            hit = true;
                            break;
                        }
        near += hit;
    }
    return a.empty() ? 0.0 : double(near) / double(a.size());
}

} // namespace content
