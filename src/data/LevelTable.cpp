#include "data/LevelTable.h"
#include "data/Names.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace data {

namespace {

constexpr DrivingKind H = DrivingKind::Hills;
constexpr DrivingKind M = DrivingKind::Mountains;

constexpr RouteShape F = RouteShape::Forwards;

// number, scene, first waypoint, limit (minutes, seconds), local, spawn entry, destination entry,
// lead-in, checkpoints, start. The lead-ins and checkpoint counts make each level a drive of about
// 60 % of its limit for the autopilot; levels that share a first waypoint start and end apart.
constexpr std::array<Level, 29> kLevels{{
    {1, H, 4, 0, 45, 1, 0, 16, 0, 16, F},
    {2, H, 12, 1, 0, 2, 1, 17, 0, 22, F},
    {3, H, 22, 1, 30, 3, 2, 18, 0, 34, F},
    {4, H, 35, 2, 0, 4, 3, 19, 0, 46, F},
    {5, H, 49, 1, 30, 5, 4, 20, 0, 34, F},
    {6, H, 56, 1, 15, 6, 5, 21, 0, 28, F},
    {7, H, 62, 2, 0, 7, 6, 22, 0, 46, F},
    {8, H, 81, 4, 0, 8, 7, 23, 0, 94, F},
    {9, H, 102, 2, 30, 9, 8, 24, 0, 58, F},
    {10, H, 115, 3, 0, 10, 9, 25, 0, 70, F},
    {11, H, 128, 3, 0, 11, 10, 26, 0, 70, F},
    {12, H, 151, 3, 0, 12, 11, 27, 0, 70, F},
    {13, H, 0, 3, 0, 13, 12, 28, 0, 70, F},
    {14, H, 12, 2, 0, 14, 13, 29, 8, 38, F},
    {15, M, 92, 2, 0, 1, 0, 16, 0, 42, F},
    {16, M, 111, 2, 30, 2, 1, 17, 0, 53, F},
    {17, M, 121, 3, 0, 3, 2, 18, 0, 64, F},
    {18, M, 127, 3, 30, 4, 3, 19, 0, 75, F},
    {19, M, 0, 2, 30, 5, 4, 20, 0, 53, F, true},
    {20, M, 0, 3, 30, 6, 5, 21, 0, 70, RouteShape::FromHill},
    {21, M, 31, 4, 0, 7, 6, 22, 0, 86, F},
    {22, M, 57, 4, 30, 8, 7, 23, 0, 97, F},
    {23, M, 84, 4, 30, 9, 8, 24, 0, 97, F},
    {24, M, 92, 3, 0, 10, 9, 25, 10, 54, F},
    {25, M, 111, 3, 0, 11, 10, 26, 10, 54, F},
    {26, M, 121, 2, 30, 12, 11, 27, 10, 43, F},
    {27, M, 127, 5, 0, 13, 12, 28, 10, 97, F},
    {28, M, 0, 8, 0, 14, 13, 29, 0, 175, F},
    {kGarageDrive, H, 0, 9, 0, 15, 14, 15, 0, 120, F},
}};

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
    // Past the table: the garage drive's stretch again.
    const Level* garage = findLevel(kGarageDrive);
    return {garage->spawnEntry, garage->destinationEntry};
}

const Level* levelAt(DrivingKind kind, int local) {
    for (const Level& l : kLevels)
        if (l.kind == kind && l.local == local) return &l;
    return nullptr;
}

const Level* hillLevel(DrivingKind kind) {
    for (const Level& l : kLevels)
        if (l.kind == kind && l.route == RouteShape::FromHill) return &l;
    return nullptr;
}

const Level* levelStartingAt(DrivingKind kind, int entry) {
    for (const Level& l : kLevels)
        if ((l.kind == kind || l.number == kGarageDrive) && l.spawnEntry == entry) return &l;
    return nullptr;
}

const Level* levelEndingAt(DrivingKind kind, int entry) {
    for (const Level& l : kLevels)
        if ((l.kind == kind || l.number == kGarageDrive) && l.destinationEntry == entry) return &l;
    return nullptr;
}

} // namespace data
