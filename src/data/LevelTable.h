#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The levels: where each is first played, where it starts and ends, and how long it may take.
// Every reader asks this table; code that needs the scene actually running asks the scene, since
// a level can be played in another one ("Next" after level 14 plays level 15 in "GamePlay").
// The table is read from the level files (data/levels/, data/LevelFile.h) the first time it is asked.
namespace data {

// The two driving scenes: the hills of "GamePlay" and the mountains of "Challenge".
enum class DrivingKind { Hills, Mountains };

// Where a level's vehicle starts. Every level then drives forwards along the route, the way its
// checkpoint moves, through its gates to its destination.
enum class RouteShape {
    Forwards, // on the route, `leadIn` waypoints before the first one
    FromHill, // on the hilltop beside its first waypoint, facing down to it
};

// The time of year the plants and ground show; summer is the scenes' own.
enum class Season { Spring, Summer, Autumn, Snow };

struct Rgb {
    float r, g, b;
};

// How a level looks: its time of day, weather and haze (the renderer lights the sky and sun from
// them), the colours of its ground and road, its snow line, how much grows and lies beside its route
// and which lakes hold water. Fields left at their defaults keep the scene's own look.
struct LevelLook {
    float hour = 0.0f;                  // the time of day, 5 (dawn) to 21 (dusk); 0: the scene's own
    Season season = Season::Summer;     // the colours of leaves and grass
    float cloudCover = -1.0f;           // 0 clear to 1 overcast; below 0: the scene's own
    float haze = 1.0f;                  // distance fog, times the scene's own
    float vegetation = 1.0f;            // plants, times the scene's own density
    Rgb groundTint{1.0f, 1.0f, 1.0f};   // on the grass, earth and rock of the ground
    Rgb roadColor{-1.0f, -1.0f, -1.0f}; // below 0: the scene's own
    float snowLine = 1e6f;              // metres above which snow lies
    float treeDensity = 1.0f;           // trees, times the scene's own count
    float rockDensity = 1.0f;           // rocks and boulders, times the scene's own count
    unsigned lakes = ~0u;               // which of the scene's lakes hold water (bit i: lake i)
};

// What the land beside a route is like from a waypoint on, until the next zone.
enum class Scenery { Forest, Meadow, Lakeside, Ridge, Snowfield };
struct RouteZone {
    int fromWaypoint;
    Scenery scenery;
};
// The zones of a scene's route, in route order, the first from waypoint 0.
std::span<const RouteZone> routeZones(DrivingKind kind);
// The zone waypoint `wp` lies in.
Scenery sceneryAt(DrivingKind kind, int wp);
// The zone waypoint `wp` lies in, of `zones` in route order.
Scenery sceneryAt(std::span<const RouteZone> zones, int wp);

// What a level's road meets along its route, placed by waypoint (a fraction lies between two).
// Crests and dips rise and fall over `length` metres by `size`; a kicker's ramp steepens to its lip,
// `size` above the road beyond; a drop is a plateau whose end falls `size`; a ford lowers the road
// `size` under shallow water that slows and splashes but ends nothing; a pass narrows the road to a
// half width of `size`; a hairpin's tight bend (its control points make it) is widened by `size` and
// lies flat.
enum class FeatureKind { Crest, Dip, Kicker, Drop, Ford, Pass, Hairpin };
struct RouteFeature {
    FeatureKind kind;
    float atWaypoint;
    float length; // metres along the road
    float size;   // metres
};
// A stretch a player remembers the level by ("the lake crossing").
struct Stretch {
    std::string name;
    int fromWaypoint;
    int toWaypoint;
};
// A level's own ground: the closed centre line of its route through its control points (metres on
// the ground's plane, x and z), the road's half width and the most its bends bank, the features along
// it, the scenery beside it and its remembered stretches. Without points the level drives a stretch of
// its scene's own loop.
struct LevelGround {
    std::vector<std::array<float, 2>> points;
    float halfWidth = 7.0f;
    float banking = 0.0f; // the steepest cross-fall, rise per metre
    std::vector<RouteFeature> features;
    std::vector<RouteZone> zones; // in route order, the first from waypoint 0; empty: the scene's
    std::vector<Stretch> remembered;
    bool own() const { return !points.empty(); }
};
// How far from the ground's centre a route's control points may lie (the border wall begins beyond).
inline constexpr float kRouteReach = 800.0f;

// Finishing times for the medals, in milliseconds of game time; 0 means no medal is set.
struct MedalTimes {
    int gold = 0;
    int silver = 0;
    int bronze = 0;
};

struct Level {
    int number;        // 1 to lastLevel() from the level selection, then the garage drive
    DrivingKind kind;  // the scene it is first played in
    int firstWaypoint; // where the checkpoint starts, on that scene's route
    int minutes;       // the time limit
    int seconds;
    int local;            // the level within its scene, from 1; the garage drive's follows the hills'
    int spawnEntry;       // the scene's spawn point the vehicle starts on
    int destinationEntry; // the spawn point the destination stands on
    int leadIn;           // waypoints before the first one where the vehicle starts
    int checkpoints;      // gates passed before the destination, which stands short of the next one
    RouteShape route = RouteShape::Forwards;
    bool showsArrow = false; // shows the first child of the scene's "Level5Arrow" at its start
    LevelLook look{};
    MedalTimes medals{};
    LevelGround ground{};
    std::string difficultyNote; // why its drive takes a share of its limit close to the level before's
    std::string name;           // what its file calls it, if anything
    bool garage = false;        // the garage drive
    std::string file;           // the file it was read from

    int limitSeconds() const { return minutes * 60 + seconds; }
};

// The numbers the table gives: the level selection shows levels 1 to lastLevel(), the garage's Play
// button starts garageDrive(), the number after them (the table's last row), and Next after the garage
// drive reaches afterGarageDrive(), which no row has (it drives the garage drive's stretch again).
int lastLevel();
int garageDrive();
int afterGarageDrive();
// How many spawn points each driving scene lays out: every entry a level of the table starts or ends
// on (the garage drive's are in both scenes).
int spawnPointCount();

// Every row: the level selection's levels in order, then the garage drive.
std::span<const Level> levels();
// One line for each shipped level file the game refused (the levels read from the others play on).
std::span<const std::string> levelFileRefusals();

// A player's own level (`offroad --level-file`), played apart from the table's levels under its own
// number, on spawn entries and a local index of its own in its scene, whatever its file says of them.
inline constexpr int kOwnLevel = 100;
bool isOwnLevel(int number);
// Puts `level` into the table as the own level, before anything lays out a scene or hashes the
// content; `id` tells one file's level from another's (its best time is kept under it). Returns the
// refusal ("field: reason") of a level that cannot be played so, or empty.
std::string addOwnLevel(Level level, std::uint32_t id);
// The id the own level was added with (0 when there is none).
std::uint32_t ownLevelId();

// How many waypoints each driving scene's route has (a first waypoint is one of them).
int routeWaypoints(DrivingKind kind);
// The row of `number`, or null for numbers outside the table.
const Level* findLevel(int number);

// The scene a level is first played in; numbers outside the table play on the hills.
DrivingKind kindOf(int number);
const char* sceneName(DrivingKind kind);
// The kind of a driving scene by its name; none for any other scene.
std::optional<DrivingKind> kindOfScene(const char* sceneName);

// The level within a scene; numbers past the table go on counting past the garage drive's.
int localLevel(int number);
struct Entries {
    int spawn;
    int destination;
};
// The spawn entries a level starts and ends on, in whichever driving scene it is played.
Entries entriesOf(int number);

// The level that the scene of `kind` plays at `local`, if the table has one.
const Level* levelAt(DrivingKind kind, int local);
// The level of the scene that starts on the hill beside its first waypoint, if it has one.
const Level* hillLevel(DrivingKind kind);
// What the scene plays at a spawn entry: the level starting there or ending there (the garage drive's
// entries are in both scenes, since Next after level 28 plays it in the mountains).
const Level* levelStartingAt(DrivingKind kind, int entry);
const Level* levelEndingAt(DrivingKind kind, int entry);

} // namespace data
