#include "server/GameRules.h"

#include "content/LevelRun.h"
#include "content/Scenes.h"
#include "data/LevelTable.h"
#include "data/VehicleCatalogue.h"
#include "platform/engine/Engine.h"
#include "progress/CurrentLevel.h"
#include "replay/ContentHash.h"
#include "replay/GoldRun.h"
#include "replay/RecordedGame.h"
#include "replay/Verify.h"
#include "service/Tokens.h"

#include <bit>
#include <cstdlib>
#include <map>
#include <optional>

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
    rules.simulation = int(replay::kSimulationVersion);
    return rules;
}

double autopilotLikeness(const replay::Replay& run, const replay::Replay& pilot) {
    if (run.frames.empty() || pilot.frames.empty()) return 0.0;
    double t = 0.0, pilotAt = 0.0, pilotEnd = 0.0, close = 0.0, total = 0.0;
    for (const replay::Frame& f : pilot.frames)
        pilotEnd += f.dt;
    std::size_t j = 0;
    for (const replay::Frame& f : run.frames) {
        while (j + 1 < pilot.frames.size() && pilotAt + pilot.frames[j].dt <= t) {
            pilotAt += pilot.frames[j].dt;
            ++j;
        }
        const replay::FrameInput& a = f.input;
        const replay::FrameInput& b = pilot.frames[j].input;
        const bool near = t <= pilotEnd && std::abs(a.steer - b.steer) <= kFollowTolerance &&
                          std::abs(a.throttle - b.throttle) <= kFollowTolerance &&
                          std::abs(a.brake - b.brake) <= kFollowTolerance && a.handbrake == b.handbrake;
        total += f.dt;
        if (near) close += f.dt;
        t += f.dt;
    }
    return total > 0.0 ? close / total : 0.0;
}

namespace {

// The autopilot's own run of each level and vehicle, driven the first time one is wanted in this
// process (a verify worker keeps them for every replay after).
const replay::Replay* pilotRun(int level, int vehicle) {
    static std::map<std::pair<int, int>, std::optional<replay::Replay>> runs;
    auto key = std::make_pair(level, vehicle);
    auto it = runs.find(key);
    if (it == runs.end()) it = runs.emplace(key, replay::recordAutopilotRun(level, vehicle)).first;
    return it->second ? &*it->second : nullptr;
}

} // namespace

svc::Verdict verifyWithGame(std::string_view bytes) {
    auto d = replay::decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    replay::VerifyResult r;
    if (d.replay)
        r = replay::verifyReplay(*d.replay);
    else
        r.reason = d.error;
    svc::Verdict v;
    v.reason = r.reason;
    v.kind = r.status == replay::VerifyStatus::Reproduced ? svc::Verdict::Kind::Reproduced
             : r.status == replay::VerifyStatus::Mismatch ? svc::Verdict::Kind::Mismatch
                                                          : svc::Verdict::Kind::Refused;
    if (v.kind == svc::Verdict::Kind::Reproduced && !acceptAutopilot) {
        if (r.autopilot) {
            v.kind = svc::Verdict::Kind::Refused;
            v.reason = "driven by the game's autopilot";
        } else if (const replay::Replay* pilot = pilotRun(d.replay->level, d.replay->vehicle);
                   pilot && autopilotLikeness(*d.replay, *pilot) >= kFollowShare) {
            // The flag is the file's word; the inputs say it again.
            v.kind = svc::Verdict::Kind::Refused;
            v.reason = "its inputs follow the game's autopilot";
        }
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
    v.outcome.autopilot = r.autopilot;
    return v;
}

std::string runKeyOf(std::string_view bytes) {
    auto d = replay::decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (!d.replay) return {};
    const replay::Replay& r = *d.replay;
    std::string what;
    what.reserve(16 + r.frames.size() * 9);
    auto put = [&](auto v) { what.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(std::int32_t(r.level));
    put(std::int32_t(r.vehicle));
    put(std::uint32_t(r.frames.size()));
    for (const replay::Frame& f : r.frames) {
        put(std::bit_cast<std::uint32_t>(f.dt));
        put(f.input.steer);
        put(f.input.throttle);
        put(f.input.brake);
        put(std::uint8_t(f.input.handbrake));
        put(f.presses);
    }
    return svc::sha256Hex(what);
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
