/*
 * Reads and writes each level's best time in the preferences store, grades a time into a medal and
 * formats it for display. Zero stands for no time throughout, so it is neither recorded nor given
 * a medal.
 */
#include "progress/BestTimes.h"
#include "progress/Keys.h"

#include <cstdio>

namespace besttimes {

int bestMs(const eng::PrefsStore& prefs, int level) {
    int ms = prefs.getInt(keys::family(keys::BestTimeMs, level));
    return ms > 0 ? ms : 0; // a damaged or negative value counts as no best yet
}

bool record(eng::PrefsStore& prefs, int level, int ms) {
    if (ms <= 0) return false;
    int best = bestMs(prefs, level);
    // An equal time is not a new best.
    if (best > 0 && best <= ms) return false;
    prefs.setInt(keys::family(keys::BestTimeMs, level), ms);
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
