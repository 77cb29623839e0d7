#pragma once
#include "content/Track.h"

#include <glm/glm.hpp>
#include <vector>

// Where each level of a driving scene begins and ends, and the line an autopilot takes through it.
//
// Spawn entry k-1 is where level k of the scene begins and also where level k-1 ends, so it sits just
// short of level k's first waypoint (outside the checkpoint's trigger), facing along the route: each
// level is then led by the checkpoint from its own first waypoint to the next level's, and the
// checkpoint arriving there meets the destination. Exceptions: "GamePlay" level 14 drives back from
// waypoint 12 to the garage drive's start beside waypoint 0; "Challenge" level 19 climbs off the route
// to a hilltop beside waypoint 0. Entries 14 and 15 hold the ends of the last levels.
namespace content {

enum class DrivingKind { Hills, Mountains };

inline constexpr int kSpawnPoints = 16;
inline constexpr float kShortOf = 8.0f;    // metres a spawn point stands before its first waypoint
inline constexpr float kHillSide = -50.0f; // "Challenge" level 19's hilltop, left of waypoint 0
inline constexpr float kHillHeight = 5.0f;
inline constexpr float kHillRadius = 32.0f;

struct SpawnPoint {
    glm::vec3 position;
    float yaw; // degrees about Y; 0 faces +Z
};

// The first waypoint of each of the scene's 14 levels, by level within the scene (index 0 = level 1
// of "GamePlay" or level 15 of "Challenge").
const std::vector<int>& firstWaypoints(DrivingKind kind);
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

// Scene-local level: 1-14 for both scenes (level 29 and above use entries 14 and 15).
int localLevel(int level);

} // namespace content
