#pragma once
#include "service/Db.h"
#include "service/Verifier.h"

#include <cstdint>
#include <string>
#include <vector>

namespace svc {

struct AchievementDef {
    const char* code;
    const char* title;
    const char* text;
    std::int64_t target; // progress at which it unlocks; 1 for a one-off
};
const std::vector<AchievementDef>& achievementDefs();

// Brings the player's achievements up to date from the verified runs and reported events; returns
// the codes unlocked by this call. Runs inside the caller's transaction.
std::vector<std::string> updateAchievements(Db& db, std::int64_t player, const LevelRules& rules,
                                            std::int64_t now);

struct AchievementState {
    const AchievementDef* def;
    std::int64_t progress;
    bool unlocked;
};
std::vector<AchievementState> achievementsOf(Db& db, std::int64_t player);

} // namespace svc
