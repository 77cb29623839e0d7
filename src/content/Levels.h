#pragma once
#include "content/Track.h"
#include "data/LevelTable.h"

#include <glm/glm.hpp>
#include <vector>

// Where each level of a driving scene begins and ends on the ground, and the line an autopilot takes
// through it, laid out from the level table (data/LevelTable.h).
//
// Every level drives forwards along its scene's route, the way its checkpoint moves: from its spawn
// (just short of the waypoint `leadIn` before its first one, facing along the route, or on the hilltop
// beside its first waypoint) through `checkpoints` gates to its destination, which stands just short
// of the waypoint after the last gate (outside that checkpoint's trigger), so the checkpoint arriving
// there meets it.
namespace content {

using data::DrivingKind;
using data::localLevel;

inline constexpr float kShortOf = 8.0f;    // metres a spawn point stands before its first waypoint
inline constexpr float kHillSide = -50.0f; // the hilltop, left of the hill level's first waypoint
inline constexpr float kHillHeight = 5.0f;
inline constexpr float kHillRadius = 32.0f;

struct SpawnPoint {
    glm::vec3 position;
    float yaw; // degrees about Y; 0 faces +Z
};

TrackSettings trackSettings(DrivingKind kind);
// The track of the scene, made once per process (it is deterministic): the free drive's and the
// garage drive's, and the ground of a level whose file gives no route of its own.
const Track& track(DrivingKind kind);
// A level's own ground: its scene's settings with the route, features and seed of its file.
TrackSettings levelTrackSettings(const data::Level& level);
// The ground `level` is driven on in the scene of `kind`: its own where its file gives it a route,
// else the scene's. Each level's is made once per process, when it is first asked for.
const Track& groundFor(DrivingKind kind, int level);
// Whether `t` is one of the grounds above, which live as long as the process.
bool keptGround(const Track& t);

// The scene's spawn points on `t`; those `level` starts and ends on (when given) are its own.
std::vector<SpawnPoint> spawnLayout(const Track& t, DrivingKind kind, int level = 0);

struct LevelPlan {
    std::vector<glm::vec3> route; // positions to drive through, in order
    glm::vec3 goal;               // where the level is won (the destination)
};
// The drive that wins `level` (the process-wide level number) in this scene.
LevelPlan planLevel(const Track& t, DrivingKind kind, int level);

// The drive of `level` on its own ground as points about a metre apart on the ground's plane: from
// its spawn through its gates to its destination.
std::vector<glm::vec2> drivenLine(int level);
// The share of `a`'s points that lie within `metres` of some point of `b`.
double shareWithin(const std::vector<glm::vec2>& a, const std::vector<glm::vec2>& b, float metres);

// The waypoint the scene's hill stands beside (waypoint 0 where the scene has no hill level).
int hillWaypoint(DrivingKind kind);

} // namespace content
