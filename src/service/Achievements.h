#pragma once
#include "service/Db.h"
#include "service/Verifier.h"

#include <cstdint>
#include <string>
#include <vector>

namespace svc {

// What achievements count, each worked out in one place (Achievements.cpp). A definition names the
// counter it reads and how many it needs.
enum class Counter {
    TrailsWon,         // different levels won, the garage drive among them
    LevelsWon,         // different levels of the level selection won
    HillLevelsWon,     // of those, on the hills
    MountainLevelsWon, // of those, in the mountains
    GarageDriveWon,    // 1 once the garage drive is won
    GoldTimes,         // levels whose best time beats their gold time
    CleanWins,         // wins that never left the road
    QuickWins,         // levels won in under half their limit
    VehiclesWonWith,   // different vehicles a level was won with
    KmDriven,          // in verified runs and in free drive
    FreeDriveSeconds,
    VehiclesOwned, // as the game last reported it
};
const char* counterName(Counter counter);

// A target of every one there is of what the counter counts (every level, every vehicle), as many as
// the game has.
inline constexpr std::int64_t kEveryOne = 0;

struct AchievementDef {
    std::string code;
    std::string title;
    std::string text;
    Counter counter;
    std::int64_t target; // progress at which it unlocks; 1 for a one-off
};
// The definitions for a game of these levels and vehicles, every kEveryOne target made a number.
std::vector<AchievementDef> achievementDefs(const LevelRules& rules);

// Brings the player's achievements up to date from the verified runs and reported events; returns
// the codes unlocked by this call. Runs inside the caller's transaction.
std::vector<std::string> updateAchievements(Db& db, std::int64_t player, const LevelRules& rules,
                                            std::int64_t now);

struct AchievementState {
    AchievementDef def;
    std::int64_t progress;
    bool unlocked;
};
std::vector<AchievementState> achievementsOf(Db& db, std::int64_t player, const LevelRules& rules);

} // namespace svc
