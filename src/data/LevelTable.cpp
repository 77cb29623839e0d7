#include "data/LevelTable.h"
#include "data/Names.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace data {

namespace {

constexpr DrivingKind H = DrivingKind::Hills;
constexpr DrivingKind M = DrivingKind::Mountains;

// The looks. The hills go from dawn through noon to dusk, then under cloud; the mountains climb from
// green valleys into rock and snow.
constexpr LevelLook kDawn{.hour = 7.8f,
                          .cloudCover = 0.2f,
                          .haze = 1.27f,
                          .groundTint = {1.0f, 0.95f, 0.9f},
                          .treeDensity = 1.2f,
                          .rockDensity = 0.67f};
constexpr LevelLook kMorning{.hour = 8.6f, .haze = 1.14f, .treeDensity = 1.6f};
constexpr LevelLook kMeadowMorning{
    .hour = 9.5f, .groundTint = {1.05f, 1.08f, 0.9f}, .treeDensity = 0.5f, .rockDensity = 0.33f};
constexpr LevelLook kLakesMorning{.hour = 10.5f, .cloudCover = 0.35f, .treeDensity = 1.0f};
constexpr LevelLook kNoon{.hour = 12.0f, .groundTint = {1.12f, 1.05f, 0.8f}, .treeDensity = 0.8f};
constexpr LevelLook kHazyNoon{
    .hour = 12.5f, .cloudCover = 0.3f, .haze = 1.52f, .groundTint = {1.08f, 1.05f, 0.85f}};
constexpr LevelLook kForestAfternoon{.hour = 13.5f, .cloudCover = 0.5f, .treeDensity = 2.0f};
constexpr LevelLook kAfternoon{.hour = 14.5f, .rockDensity = 1.01f, .lakes = 0x55555555u};
constexpr LevelLook kLateAfternoon{.hour = 16.0f, .groundTint = {1.1f, 1.0f, 0.75f}, .treeDensity = 0.5f};
constexpr LevelLook kGoldenHour{.hour = 17.3f, .groundTint = {1.08f, 0.96f, 0.8f}};
constexpr LevelLook kDusk{.hour = 18.3f, .haze = 1.27f, .groundTint = {0.95f, 0.85f, 0.85f}};
constexpr LevelLook kLateDusk{
    .hour = 19.0f, .haze = 1.63f, .groundTint = {0.85f, 0.8f, 0.9f}, .treeDensity = 1.3f};
constexpr LevelLook kOvercast{
    .hour = 12.0f, .cloudCover = 0.95f, .haze = 1.90f, .groundTint = {0.9f, 0.95f, 0.9f}};
constexpr LevelLook kRain{.hour = 15.0f,
                          .cloudCover = 1.0f,
                          .haze = 2.53f,
                          .groundTint = {0.8f, 0.85f, 0.8f},
                          .roadColor = {0.32f, 0.25f, 0.18f},
                          .treeDensity = 1.4f};
constexpr LevelLook kValley{
    .hour = 9.0f, .groundTint = {1.0f, 1.05f, 0.95f}, .treeDensity = 1.4f, .rockDensity = 0.87f};
constexpr LevelLook kPines{.hour = 11.0f, .treeDensity = 1.8f, .rockDensity = 1.16f};
constexpr LevelLook kHighPasture{.hour = 13.0f,
                                 .groundTint = {0.95f, 0.95f, 0.9f},
                                 .snowLine = 140.0f,
                                 .treeDensity = 0.8f,
                                 .rockDensity = 1.45f};
constexpr LevelLook kRockyAfternoon{.hour = 15.0f,
                                    .groundTint = {0.9f, 0.88f, 0.85f},
                                    .snowLine = 120.0f,
                                    .treeDensity = 0.6f,
                                    .rockDensity = 2.00f};
constexpr LevelLook kAlpineDawn{.hour = 7.0f, .snowLine = 100.0f, .treeDensity = 0.8f, .rockDensity = 1.45f};
constexpr LevelLook kHighRock{.hour = 10.0f,
                              .groundTint = {0.88f, 0.86f, 0.84f},
                              .snowLine = 90.0f,
                              .treeDensity = 0.5f,
                              .rockDensity = 2.00f};
constexpr LevelLook kSnowfields{.hour = 12.0f,
                                .groundTint = {0.9f, 0.9f, 0.92f},
                                .snowLine = 75.0f,
                                .treeDensity = 0.5f,
                                .rockDensity = 2.00f};
constexpr LevelLook kCloudyRidge{.hour = 14.0f,
                                 .cloudCover = 0.7f,
                                 .haze = 1.43f,
                                 .groundTint = {0.85f, 0.85f, 0.87f},
                                 .snowLine = 60.0f,
                                 .treeDensity = 0.4f,
                                 .rockDensity = 2.00f};
constexpr LevelLook kGlacier{.hour = 16.0f,
                             .groundTint = {0.9f, 0.92f, 0.98f},
                             .snowLine = 45.0f,
                             .treeDensity = 0.3f,
                             .rockDensity = 1.74f,
                             .lakes = 0x0000000Fu};
constexpr LevelLook kAlpineGold{.hour = 17.5f, .snowLine = 35.0f, .treeDensity = 0.4f, .rockDensity = 1.74f};
constexpr LevelLook kAlpineDusk{.hour = 18.6f,
                                .haze = 1.34f,
                                .snowLine = 25.0f,
                                .treeDensity = 0.4f,
                                .rockDensity = 1.74f,
                                .lakes = 0x00000003u};
constexpr LevelLook kSnowCloud{.hour = 12.0f,
                               .cloudCover = 0.9f,
                               .haze = 1.90f,
                               .roadColor = {0.62f, 0.6f, 0.58f},
                               .snowLine = 12.0f,
                               .treeDensity = 0.3f,
                               .rockDensity = 1.45f,
                               .lakes = 0u};
constexpr LevelLook kBrightSnow{.hour = 13.0f,
                                .roadColor = {0.66f, 0.64f, 0.62f},
                                .snowLine = 0.0f,
                                .treeDensity = 0.3f,
                                .rockDensity = 1.16f,
                                .lakes = 0u};
constexpr LevelLook kBlizzard{.hour = 15.0f,
                              .cloudCover = 1.0f,
                              .haze = 2.38f,
                              .roadColor = {0.7f, 0.7f, 0.7f},
                              .snowLine = -1e6f,
                              .treeDensity = 0.3f,
                              .rockDensity = 0.87f,
                              .lakes = 0u};

constexpr RouteShape F = RouteShape::Forwards;

// number, scene, first waypoint, limit (minutes, seconds), local, spawn entry, destination entry,
// lead-in, checkpoints, start, arrow, look, medal times (gold, silver, bronze in ms: 1.05, 1.2 and 1.4
// times the autopilot's time with the first vehicle, bronze within the limit). The lead-ins and checkpoint
// counts make each level a drive of about 60 % of its limit for the autopilot; levels that share a first
// waypoint start and end apart.
constexpr std::array kCourse{
    Level{1, H, 4, 0, 45, 1, 0, 16, 0, 16, F, false, kDawn, {28000, 32000, 37300}},
    Level{2, H, 12, 1, 0, 2, 1, 17, 0, 22, F, false, kMorning, {37500, 42900, 50000}},
    Level{3, H, 22, 1, 30, 3, 2, 18, 0, 34, F, false, kMeadowMorning, {57200, 65300, 76200}},
    Level{4, H, 35, 2, 0, 4, 3, 19, 0, 46, F, false, kLakesMorning, {76800, 87800, 102400}},
    Level{5, H, 49, 1, 30, 5, 4, 20, 0, 34, F, false, kNoon, {57600, 65800, 76800}},
    Level{6, H, 56, 1, 15, 6, 5, 21, 0, 28, F, false, kHazyNoon, {47300, 54000, 63000}},
    Level{7, H, 62, 2, 0, 7, 6, 22, 0, 46, F, false, kForestAfternoon, {75800, 86600, 101000}},
    Level{8, H, 81, 4, 0, 8, 7, 23, 0, 94, F, false, kAfternoon, {151600, 173200, 202100}},
    Level{9, H, 102, 2, 30, 9, 8, 24, 0, 58, F, false, kLateAfternoon, {95200, 108800, 126900}},
    Level{10, H, 115, 3, 0, 10, 9, 25, 0, 70, F, false, kGoldenHour, {113900, 130100, 151800}},
    Level{11, H, 128, 3, 0, 11, 10, 26, 0, 70, F, false, kDusk, {113700, 129900, 151500}},
    Level{12, H, 151, 3, 0, 12, 11, 27, 0, 70, F, false, kLateDusk, {114100, 130400, 152100}},
    Level{13, H, 0, 3, 0, 13, 12, 28, 0, 70, F, false, kOvercast, {113900, 130100, 151800}},
    Level{14, H, 12, 2, 0, 14, 13, 29, 8, 38, F, false, kRain, {75200, 86000, 100300}},
    Level{15, M, 92, 2, 0, 1, 0, 16, 0, 42, F, false, kValley, {77500, 88600, 103400}},
    Level{16, M, 111, 2, 30, 2, 1, 17, 0, 53, F, false, kPines, {96800, 110600, 129000}},
    Level{17, M, 121, 3, 0, 3, 2, 18, 0, 64, F, false, kHighPasture, {116100, 132600, 154700}},
    Level{18, M, 127, 3, 30, 4, 3, 19, 0, 75, F, false, kRockyAfternoon, {133300, 152300, 177700}},
    Level{19, M, 0, 2, 30, 5, 4, 20, 0, 53, F, true, kAlpineDawn, {96700, 110400, 128800}},
    Level{20, M, 0, 3, 30, 6, 5, 21, 0, 70, RouteShape::FromHill, false, kHighRock, {129800, 148400, 173100}},
    Level{21, M, 31, 4, 0, 7, 6, 22, 0, 86, F, false, kSnowfields, {155300, 177500, 207100}},
    Level{22, M, 57, 4, 30, 8, 7, 23, 0, 97, F, false, kCloudyRidge, {173300, 198000, 231000}},
    Level{23, M, 84, 4, 30, 9, 8, 24, 0, 97, F, false, kGlacier, {172100, 196700, 229500}},
    Level{24, M, 92, 3, 0, 10, 9, 25, 10, 54, F, false, kAlpineGold, {115400, 131900, 153900}},
    Level{25, M, 111, 3, 0, 11, 10, 26, 10, 54, F, false, kAlpineDusk, {116000, 132500, 154600}},
    Level{26, M, 121, 2, 30, 12, 11, 27, 10, 43, F, false, kSnowCloud, {96800, 110600, 129000}},
    Level{27, M, 127, 5, 0, 13, 12, 28, 10, 97, F, false, kBrightSnow, {190800, 218100, 254400}},
    Level{28, M, 0, 8, 0, 14, 13, 29, 0, 175, F, false, kBlizzard, {310800, 355200, 414400}},
#ifdef OFFROAD_GROWN_CONTENT
    // A test build's level past the shipped ones, on spawn entries of its own: every count that
    // follows the table must follow it.
    Level{29, M, 150, 3, 0, 15, 30, 31, 0, 40, F, false, kSnowfields, {120000, 140000, 160000}},
#endif
};

// The garage drive: the number after the level selection's, the same stretch in either scene.
constexpr int kGarageDrive = int(kCourse.size()) + 1;
constexpr Level kGarageDriveRow{
    kGarageDrive, H, 0, 9, 0, 15, 14, 15, 0, 120, F, false, kMeadowMorning, {192900, 220500, 257200}};

constexpr auto kLevels = [] {
    std::array<Level, kCourse.size() + 1> rows{};
    std::copy(kCourse.begin(), kCourse.end(), rows.begin());
    rows.back() = kGarageDriveRow;
    return rows;
}();

constexpr bool numberedInOrder() {
    for (std::size_t i = 0; i < kLevels.size(); ++i)
        if (kLevels[i].number != int(i) + 1) return false;
    return true;
}
static_assert(numberedInOrder(), "levels are numbered 1, 2, ... in the table's order");

constexpr int kSpawnPointCount = [] {
    int n = 0;
    for (const Level& l : kLevels)
        n = std::max({n, l.spawnEntry + 1, l.destinationEntry + 1});
    return n;
}();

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
    return kGarageDrive - 1;
}

int garageDrive() {
    return kGarageDrive;
}

int afterGarageDrive() {
    return kGarageDrive + 1;
}

int spawnPointCount() {
    return kSpawnPointCount;
}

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
    // Past the garage drive the count goes on from the garage drive's.
    return number > kGarageDrive ? kGarageDriveRow.local + (number - kGarageDrive) : number;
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
