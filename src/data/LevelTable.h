#pragma once
#include <optional>
#include <span>
#include <vector>

// The levels: where each is first played, where it starts and ends, and how long it may take.
// Every reader asks this table; code that needs the scene actually running asks the scene, since
// a level can be played in another one ("Next" after level 14 plays level 15 in "GamePlay").
namespace data {

// The two driving scenes: the hills of "GamePlay" and the mountains of "Challenge".
enum class DrivingKind { Hills, Mountains };

// How a level is driven from its spawn entry to its destination entry (the autopilot's plan, and
// the few spawn points that are not simply short of a first waypoint).
enum class RouteShape {
    Forwards,  // on along the route, from the level's first waypoint to where the next level starts
    Backwards, // back along the route towards waypoint 0; the start faces back down the route
    Climb,     // off the route, straight up the hill beside its first waypoint; it ends on the hilltop
};

// How a level looks. Fields added here default to the scene's own look, so levels without an entry
// keep it.
struct LevelLook {
    float hour = 0.0f;        // the time of day, 5 (dawn) to 21 (dusk); 0: the scene's own
    float cloudCover = -1.0f; // 0 clear to 1 overcast; below 0: the scene's own
    float haze = 1.0f;        // distance fog, times the scene's own
    float vegetation = 1.0f;  // plants, times the scene's own density
};

// Finishing times for the medals, in milliseconds of game time; 0 means no medal is set.
struct MedalTimes {
    int gold = 0;
    int silver = 0;
    int bronze = 0;
};

struct Level {
    int number;        // 1-28 from the level selection, 29 the garage drive
    DrivingKind kind;  // the scene it is first played in
    int firstWaypoint; // where the checkpoint starts, on that scene's route
    int minutes;       // the time limit
    int seconds;
    int local;            // the level within its scene: 1-14, 15 for the garage drive
    int spawnEntry;       // the scene's spawn point the vehicle starts on
    int destinationEntry; // the spawn point the destination stands on
    RouteShape route = RouteShape::Forwards;
    LevelLook look{};
    MedalTimes medals{};

    int limitSeconds() const { return minutes * 60 + seconds; }
};

// The level started from the garage's Play button.
inline constexpr int kGarageDrive = 29;
// Each driving scene has this many spawn points: one per level of it, and two past the last.
inline constexpr int kSpawnPoints = 16;

std::span<const Level> levels();
// The row of `number`, or null for numbers outside the table.
const Level* findLevel(int number);

// The scene a level is first played in; numbers outside the table play on the hills.
DrivingKind kindOf(int number);
const char* sceneName(DrivingKind kind);
// The kind of a driving scene by its name; none for any other scene.
std::optional<DrivingKind> kindOfScene(const char* sceneName);

// The level within a scene; numbers past the table go on counting past the garage drive.
int localLevel(int number);
struct Entries {
    int spawn;
    int destination;
};
// The spawn entries a level starts and ends on, in whichever driving scene it is played.
Entries entriesOf(int number);

// The level that the scene of `kind` plays at `local`, if the table has one.
const Level* levelAt(DrivingKind kind, int local);
// The scene's climb level, whose hill stands beside its first waypoint, if it has one.
const Level* climbLevel(DrivingKind kind);

// For each spawn entry of the scene, the waypoint it stands short of: entry k-1 is where the level at
// local k starts; the entries past the scene's levels have waypoints of their own.
std::vector<int> entryWaypoints(DrivingKind kind);

} // namespace data
