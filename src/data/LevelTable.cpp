#include "data/LevelTable.h"
#include "data/Names.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace data {

namespace {

constexpr DrivingKind H = DrivingKind::Hills;
constexpr DrivingKind M = DrivingKind::Mountains;

// number, scene, first waypoint, limit (minutes, seconds), local, spawn entry, destination entry.
constexpr std::array<Level, 29> kLevels{{
    {1, H, 4, 0, 45, 1, 0, 1},
    {2, H, 12, 1, 0, 2, 1, 2},
    {3, H, 22, 1, 30, 3, 2, 3},
    {4, H, 35, 2, 0, 4, 3, 4},
    {5, H, 49, 1, 30, 5, 4, 5},
    {6, H, 56, 1, 15, 6, 5, 6},
    {7, H, 62, 2, 0, 7, 6, 7},
    {8, H, 81, 4, 0, 8, 7, 8},
    {9, H, 102, 2, 30, 9, 8, 9},
    {10, H, 115, 3, 0, 10, 9, 10},
    {11, H, 128, 3, 0, 11, 10, 11},
    {12, H, 151, 3, 0, 12, 11, 12},
    {13, H, 0, 3, 0, 13, 12, 13},
    {14, H, 12, 2, 0, 14, 13, 14, RouteShape::Backwards},
    {15, M, 92, 2, 0, 1, 0, 1},
    {16, M, 111, 2, 30, 2, 1, 2},
    {17, M, 121, 3, 0, 3, 2, 3},
    {18, M, 127, 3, 30, 4, 3, 4},
    {19, M, 0, 2, 30, 5, 4, 5, RouteShape::Climb},
    {20, M, 0, 3, 30, 6, 5, 6},
    {21, M, 31, 4, 0, 7, 6, 7},
    {22, M, 57, 4, 30, 8, 7, 8},
    {23, M, 84, 4, 30, 9, 8, 9},
    {24, M, 92, 3, 0, 10, 9, 10},
    {25, M, 111, 3, 0, 11, 10, 11},
    {26, M, 121, 2, 30, 12, 11, 12},
    {27, M, 127, 5, 0, 13, 12, 13},
    {28, M, 0, 8, 0, 14, 13, 14},
    {kGarageDrive, H, 0, 9, 0, 15, 14, 15},
}};

// Waypoints of the spawn entries past a scene's levels. On the hills: the end of the garage drive.
// In the mountains: the end of level 28 (where a garage drive played there starts), and its end.
const std::vector<int>& tailWaypoints(DrivingKind kind) {
    static const std::vector<int> hills{60};
    static const std::vector<int> mountains{90, 30};
    return kind == H ? hills : mountains;
}

} // namespace

std::span<const Level> levels() {
    return kLevels;
}

const Level* findLevel(int number) {
    for (const Level& l : kLevels)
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
    // Past the garage drive the count goes on, as the levels of the second scene counted on from 14.
    return number < 15 ? number : number - 14;
}

Entries entriesOf(int number) {
    if (const Level* l = findLevel(number)) return {l->spawnEntry, l->destinationEntry};
    const int local = localLevel(number);
    return {local - 1, local};
}

const Level* levelAt(DrivingKind kind, int local) {
    for (const Level& l : kLevels)
        if (l.kind == kind && l.local == local) return &l;
    return nullptr;
}

const Level* climbLevel(DrivingKind kind) {
    for (const Level& l : kLevels)
        if (l.kind == kind && l.route == RouteShape::Climb) return &l;
    return nullptr;
}

std::vector<int> entryWaypoints(DrivingKind kind) {
    std::vector<int> out;
    for (int local = 1; const Level* l = levelAt(kind, local); ++local)
        out.push_back(l->firstWaypoint);
    for (int wp : tailWaypoints(kind))
        out.push_back(wp);
    return out;
}

} // namespace data
