#include "server/GameRules.h"

#include "content/LevelRun.h"
#include "content/Scenes.h"
#include "data/LevelTable.h"
#include "data/VehicleCatalogue.h"
#include "platform/engine/Engine.h"
#include "progress/CurrentLevel.h"
#include "replay/ContentHash.h"
#include "replay/RecordedGame.h"
#include "replay/Verify.h"

namespace server {

bool acceptAutopilot = false;

svc::LevelRules gameRules() {
    svc::LevelRules rules;
    rules.limitMs.assign(1, 0);
    rules.goldMs.assign(1, 0);
    rules.inMountains.assign(1, false);
    for (const data::Level& level : data::levels()) {
        rules.limitMs.push_back(std::int64_t(level.limitSeconds()) * 1000);
        rules.goldMs.push_back(level.medals.gold);
        rules.inMountains.push_back(level.kind == data::DrivingKind::Mountains);
    }
    rules.vehicles = data::vehicleCount();
    return rules;
}

svc::Verdict verifyWithGame(std::string_view bytes) {
    auto r =
        replay::verifyReplay(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    svc::Verdict v;
    v.reason = r.reason;
    v.kind = r.status == replay::VerifyStatus::Reproduced ? svc::Verdict::Kind::Reproduced
             : r.status == replay::VerifyStatus::Mismatch ? svc::Verdict::Kind::Mismatch
                                                          : svc::Verdict::Kind::Refused;
    if (v.kind == svc::Verdict::Kind::Reproduced && r.autopilot && !acceptAutopilot) {
        v.kind = svc::Verdict::Kind::Refused;
        v.reason = "driven by the game's autopilot";
    }
    const replay::Outcome& o = r.outcome;
    v.outcome.level = o.level;
    v.outcome.vehicle = o.vehicle;
    v.outcome.won = o.won();
    v.outcome.timeMs = o.finishMs;
    v.outcome.checkpoints = o.checkpoints;
    v.outcome.coins = o.coins;
    v.outcome.distanceM = o.distanceMm / 1000.0;
    v.outcome.leftRoad = o.offRoadMm > 0;
    return v;
}

void warmVerifier() {
    const int levelBefore = currentlevel::get();
    {
        eng::Engine engine;
        replay::registerRecordedGame(engine);
        (void)replay::contentHash(engine); // made once per process: both scenes' routes and ground
        // Each level's scene once: its ground's meshes and its plants are then kept for every replay
        // of that level this worker plays.
        for (int level = 1; level <= data::garageDrive(); ++level) {
            currentlevel::set(level);
            engine.loadSceneNow(content::sceneForLevel(level));
        }
    }
    currentlevel::set(levelBefore);
}

} // namespace server
