#include "server/GameRules.h"

#include "data/LevelTable.h"

namespace server {

svc::LevelRules gameRules() {
    svc::LevelRules rules;
    rules.limitMs.assign(1, 0);
    rules.goldMs.assign(1, 0);
    for (const data::Level& level : data::levels()) {
        rules.limitMs.push_back(std::int64_t(level.limitSeconds()) * 1000);
        rules.goldMs.push_back(level.medals.gold);
    }
    return rules;
}

svc::Verdict verifyWithGame(std::string_view) {
    return {svc::Verdict::Kind::Refused, "this server cannot play replays yet", {}};
}

} // namespace server
