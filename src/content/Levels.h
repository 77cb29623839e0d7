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
// The track of the scene, made once per process (it is deterministic).
const Track& track(DrivingKind kind);

std::vector<SpawnPoint> spawnLayout(const Track& t, DrivingKind kind);

struct LevelPlan {
    std::vector<glm::vec3> route; // positions to drive through, in order
    glm::vec3 goal;               // where the level is won (the destination)
};
// The drive that wins `level` (the process-wide level number) in this scene.
LevelPlan planLevel(const Track& t, DrivingKind kind, int level);

// The waypoint the scene's hill stands beside (waypoint 0 where the scene has no hill level).
int hillWaypoint(DrivingKind kind);

} // namespace content
