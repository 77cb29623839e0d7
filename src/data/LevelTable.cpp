#include "data/LevelTable.h"
#include "data/LevelFile.h"
#include "data/Names.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace data {

namespace {

constexpr DrivingKind H = DrivingKind::Hills;
constexpr DrivingKind M = DrivingKind::Mountains;

// The shipped level files, read and checked once; a player's own level joins them at start.
LevelSet& shipped() {
    static LevelSet set = readLevelSet(shippedLevelFiles(), "data/levels/");
    return set;
}

std::uint32_t gOwnLevelId = 0;

const Level* garageRow() {
    for (const Level& l : shipped().levels)
        if (l.garage) return &l;
    return nullptr;
}

// The garage drive's number, or the one after the levels' when its file was refused.
int garageNumber() {
    if (const Level* g = garageRow()) return g->number;
    int highest = 0;
    for (const Level& l : shipped().levels)
        if (l.number != kOwnLevel) highest = std::max(highest, l.number);
    return highest + 1;
}

// Starts must rise from row to row and begin at 0, since sceneryAt keeps the last zone whose start
// has been reached.
constexpr std::array<RouteZone, 5> kHillZones{{{0, Scenery::Forest},
                                               {30, Scenery::Meadow},
                                               {60, Scenery::Lakeside},
                                               {95, Scenery::Forest},
                                               {125, Scenery::Ridge}}};
// The same order rule holds here, but the borders differ from the hills: waypoint 100 is Lakeside
// on this route and Forest on the other.
constexpr std::array<RouteZone, 5> kMountainZones{{{0, Scenery::Meadow},
                                                   {40, Scenery::Forest},
                                                   {80, Scenery::Lakeside},
                                                   {120, Scenery::Ridge},
                                                   {170, Scenery::Forest}}};

} // namespace

// Anything but Hills gets the mountain zones, so a third DrivingKind would need a branch of its
// own here.
std::span<const RouteZone> routeZones(DrivingKind kind) {
    if (kind == H) return kHillZones;
    return kMountainZones;
}

Scenery sceneryAt(DrivingKind kind, int wp) {
    return sceneryAt(routeZones(kind), wp);
}

Scenery sceneryAt(std::span<const RouteZone> zones, int wp) {
    Scenery out = Scenery::Meadow;
    for (const RouteZone& z : zones)
        if (wp >= z.fromWaypoint) out = z.scenery;
    return out;
}

int lastLevel() {
    return garageNumber() - 1;
}

int garageDrive() {
    return garageNumber();
}

int afterGarageDrive() {
    return garageNumber() + 1;
}

int spawnPointCount() {
    int n = 0;
    for (const Level& l : levels())
        n = std::max({n, l.spawnEntry + 1, l.destinationEntry + 1});
    return n;
}

std::span<const Level> levels() {
    return shipped().levels;
}

std::span<const std::string> levelFileRefusals() {
    return shipped().refusals;
}

bool isOwnLevel(int number) {
    return number == kOwnLevel && gOwnLevelId != 0;
}

std::string addOwnLevel(Level level, std::uint32_t id) {
    if (gOwnLevelId != 0) return "(the file): only one level file is played at a time";
    if (level.garage) return "garage_drive: a level file of a player's own is never the garage drive";
    // The scene's hill is shaped beside the one level that starts on it.
    if (level.route == RouteShape::FromHill && hillLevel(level.kind))
        return "route.start: " + std::string(sceneName(level.kind)) + " has its hill start already";
    int local = 0;
    for (const Level& l : levels())
        if (l.kind == level.kind || l.garage) local = std::max(local, l.local);
    level.number = kOwnLevel;
    level.local = local + 1;
    level.spawnEntry = spawnPointCount();
    level.destinationEntry = level.spawnEntry + 1;
    shipped().levels.push_back(std::move(level));
    gOwnLevelId = id == 0 ? 1 : id;
    return {};
}

std::uint32_t ownLevelId() {
    return gOwnLevelId;
}

int routeWaypoints(DrivingKind kind) {
    // The mountains' route is longer than their levels need and bendier, so that the long ones fit.
    return kind == H ? 152 : 200;
}

const Level* findLevel(int number) {
    for (const Level& l : levels())
        if (l.number == number) return &l;
    return nullptr;
}

// Answers from the table, not from the running scene: 15 gives Mountains even when it is being
// played in "GamePlay".
DrivingKind kindOf(int number) {
    const Level* l = findLevel(number);
    return l ? l->kind : H;
}

// The strings are literals, so the pointer can be kept. Kinds other than Mountains get the hills'
// scene.
const char* sceneName(DrivingKind kind) {
    return kind == M ? scene::Challenge : scene::GamePlay;
}

// Tries each kind's sceneName, so the two directions cannot disagree. The comparison is by content
// and needs a non-null name; "Hill" is a different scene from "GamePlay" and yields none.
std::optional<DrivingKind> kindOfScene(const char* name) {
    for (DrivingKind k : {H, M})
        if (std::strcmp(name, sceneName(k)) == 0) return k;
    return std::nullopt;
}

int localLevel(int number) {
    if (const Level* l = findLevel(number)) return l->local;
    // Past the garage drive the count goes on from the garage drive's.
    const int garage = garageNumber();
    const int garageLocal = garageRow() ? garageRow()->local : garage;
    return number > garage ? garageLocal + (number - garage) : number;
}

Entries entriesOf(int number) {
    if (const Level* l = findLevel(number)) return {l->spawnEntry, l->destinationEntry};
    // Past the table: the garage drive's stretch again.
    if (const Level* garage = garageRow()) return {garage->spawnEntry, garage->destinationEntry};
    return {0, 1};
}

const Level* levelAt(DrivingKind kind, int local) {
    for (const Level& l : levels())
        if (l.kind == kind && l.local == local) return &l;
    return nullptr;
}

const Level* hillLevel(DrivingKind kind) {
    for (const Level& l : levels())
        if (l.kind == kind && l.route == RouteShape::FromHill) return &l;
    return nullptr;
}

const Level* levelStartingAt(DrivingKind kind, int entry) {
    for (const Level& l : levels())
        if ((l.kind == kind || l.garage) && l.spawnEntry == entry) return &l;
    return nullptr;
}

const Level* levelEndingAt(DrivingKind kind, int entry) {
    for (const Level& l : levels())
        if ((l.kind == kind || l.garage) && l.destinationEntry == entry) return &l;
    return nullptr;
}

} // namespace data
