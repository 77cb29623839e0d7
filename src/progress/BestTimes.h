#pragma once
#include "data/LevelTable.h"
#include "platform/store/PrefsStore.h"

#include <string>

// The player's best time of each level, kept in the store as int milliseconds of game time under
// "BestTimeMs" + level, and the medal a time earns against the level table's medal times.
namespace besttimes {

enum class Medal { None, Bronze, Silver, Gold };

// 0 when the level has never been won.
int bestMs(const eng::PrefsStore& prefs, int level);
// Keeps `ms` when it beats the stored best (or there is none); true when it did.
bool record(eng::PrefsStore& prefs, int level, int ms);

Medal medalFor(const data::MedalTimes& medals, int ms);
const char* medalName(Medal m); // "Gold", "Silver", "Bronze", or "" for none

// "1:05.3": minutes, seconds and tenths.
std::string timeText(int ms);

} // namespace besttimes
