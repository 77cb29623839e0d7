#include "progress/BestTimes.h"
#include "progress/Keys.h"

#include <cstdio>

namespace besttimes {

namespace {

// A player's own level keeps its best under its file's id, apart from the table's levels and from
// another file's level.
std::string keyOf(int level) {
    if (data::isOwnLevel(level)) return std::string(keys::OwnBestTimeMs) + std::to_string(data::ownLevelId());
    return keys::family(keys::BestTimeMs, level);
}

} // namespace

int bestMs(const eng::PrefsStore& prefs, int level) {
    int ms = prefs.getInt(keyOf(level));
    return ms > 0 ? ms : 0; // a damaged or negative value counts as no best yet
}

bool record(eng::PrefsStore& prefs, int level, int ms) {
    if (ms <= 0) return false;
    int best = bestMs(prefs, level);
    if (best > 0 && best <= ms) return false;
    prefs.setInt(keyOf(level), ms);
    return true;
}

Medal medalFor(const data::MedalTimes& medals, int ms) {
    if (ms <= 0) return Medal::None;
    // Tested from the strictest limit down, limits included; a limit of zero or less switches that
    // medal off.
    if (medals.gold > 0 && ms <= medals.gold) return Medal::Gold;
    if (medals.silver > 0 && ms <= medals.silver) return Medal::Silver;
    if (medals.bronze > 0 && ms <= medals.bronze) return Medal::Bronze;
    return Medal::None;
}

const char* medalName(Medal m) {
    switch (m) {
    case Medal::Gold:
        return "Gold";
    case Medal::Silver:
        return "Silver";
    case Medal::Bronze:
        return "Bronze";
    case Medal::None:
        break;
    }
    return "";
}

std::string timeText(int ms) {
    if (ms < 0) ms = 0;
    // Rounded before splitting, so 59960 ms gives 600 tenths and reads "1:00.0", not "0:60.0".
    int tenths = (ms + 50) / 100;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%02d.%d", tenths / 600, (tenths / 10) % 60, tenths % 10);
    return buf;
}

} // namespace besttimes
