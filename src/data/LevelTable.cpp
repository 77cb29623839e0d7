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

// The shipped level files, read and checked once.
const LevelSet& shipped() {
    static const LevelSet set = readLevelSet(shippedLevelFiles(), "data/levels/");
    return set;
}

// The garage drive's number, or the one after the levels' when its file was refused.
int garageNumber() {
    const auto& rows = shipped().levels;
    if (!rows.empty() && rows.back().garage) return rows.back().number;
    return rows.empty() ? 1 : rows.back().number + 1;
}

const Level* garageRow() {
    const auto& rows = shipped().levels;
    return !rows.empty() && rows.back().garage ? &rows.back() : nullptr;
}

constexpr std::array<RouteZone, 5> kHillZones{{{0, Scenery::Forest},
                                               {30, Scenery::Meadow},
                                               {60, Scenery::Lakeside},
                                               {95, Scenery::Forest},
                                               {125, Scenery::Ridge}}};
constexpr std::array<RouteZone, 5> kMountainZones{{{0, Scenery::Meadow},
                                                   {40, Scenery::Forest},
                                                   {80, Scenery::Lakeside},
                                                   {120, Scenery::Ridge},
                                                   {170, Scenery::Forest}}};

} // namespace

std::span<const RouteZone> routeZones(DrivingKind kind) {
    if (kind == H) return kHillZones;
    return kMountainZones;
}

Scenery sceneryAt(DrivingKind kind, int wp) {
    Scenery out = Scenery::Meadow;
    for (const RouteZone& z : routeZones(kind))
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

int routeWaypoints(DrivingKind kind) {
    // The mountains' route is longer than their levels need and bendier, so that the long ones fit.
    return kind == H ? 152 : 200;
}

const Level* findLevel(int number) {
    for (const Level& l : levels())
        if (l.number == number) return &l;
    return nullptr;
}

DrivingKind kindOf(int number) {
    const Level* l = findLevel(number);
    return l ? l->kind : H;
}

const char* sceneName(DrivingKind kind) {
    return kind == M ? scene::Challenge : scene::GamePlay;
}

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
