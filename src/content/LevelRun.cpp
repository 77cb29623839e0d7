#include "content/LevelRun.h"
#include "content/Scenes.h"
#include "data/Names.h"
#include "platform/vehicle/Autopilot.h"
#include "platform/vehicle/VehicleController.h"
#include "play/ChekpointHandler.h"
#include "play/GameMaster.h"
#include "play/TimeCounter.h"
#include "progress/ScoreManager.h"

#include <algorithm>
#include <cstdio>

namespace content {

DrivingKind kindForLevel(int level) {
    return data::kindOf(level);
}

const char* sceneForLevel(int level) {
    return data::sceneName(data::kindOf(level));
}

int timeLimitSeconds(int level) {
    const data::Level* e = data::findLevel(level);
    return e ? e->limitSeconds() : 0;
}

// A strong player's pace: near the top speed on the straights, most of the tyres' grip in the bends
// and a good share of the brakes, so the medal times it sets are worth chasing.
void setPace(eng::Autopilot& pilot, const eng::VehicleDef& d) {
    constexpr float g = 9.81f;
    pilot.cruiseSpeed = 0.85f * d.topSpeed;
    pilot.lateralGrip = 0.62f * d.grip * g;
    pilot.braking = 0.6f * std::min(d.brakeForce / std::max(d.mass, 1.0f), d.grip * g);
}

bool engageAutopilot(eng::Engine& engine, int level) {
    auto* vehicle = engine.first<eng::VehicleController>();
    if (!vehicle) return false;
    // The running scene's route, which need not be the one the level is first played on.
    DrivingKind kind = data::kindOfScene(engine.activeScene().name().c_str()).value_or(DrivingKind::Hills);
    const Track& ground = groundFor(kind, level);
    LevelPlan plan = planLevel(ground, kind, level);
    auto* pilot = vehicle->object().getComponent<eng::Autopilot>();
    if (!pilot) pilot = &vehicle->object().addComponent<eng::Autopilot>();
    setPace(*pilot, vehicle->def);
    pilot->roadHalfWidth = ground.settings.trackHalfWidth;
    pilot->groundHeight = [&ground](float x, float z) { return ground.heightAt(x, z); };
    pilot->setRoute(plan.route, plan.goal);
    return true;
}

namespace {
// Both values are cut to whole numbers, not rounded: 1 minute and 5.9 seconds give "1:05".
std::string clock(float minutes, float seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%02d", int(minutes), int(seconds));
    return buf;
}
} // namespace

LevelOutcome driveLevel(eng::Engine& engine, int level, double maxSeconds,
                        const std::function<void(const std::string&)>& report, long maxFrames,
                        const std::function<void()>& afterFrame, bool autopilot) {
    auto say = [&](const std::string& line) {
        if (report) report(line);
    };
    LevelOutcome out;
    const double start = engine.time().time;
    const std::string sceneName = engine.activeScene().name();
    bool engaged = false;
    std::string panel;
    int lastPoint = -1;
    double nextClockReport = start + 15.0;
    const long firstFrame = engine.time().frameCount;
    while (engine.time().time - start < maxSeconds && engine.activeScene().name() == sceneName &&
           (maxFrames < 0 || engine.time().frameCount - firstFrame < maxFrames)) {
        engine.frame(1.0f / 60.0f);
        if (afterFrame) afterFrame();
        if (autopilot && !engaged && (engaged = engageAutopilot(engine, level))) say("Autopilot engaged");
        auto* gm = engine.first<GameMaster>();
        if (gm && gm->clockStarted() && out.clockStartedAt < 0) {
            out.clockStartedAt = gm->clockStartedAt() - start;
            char buf[80];
            std::snprintf(buf, sizeof buf, "Clock started %.2f s after the level loaded", out.clockStartedAt);
            say(buf);
        }
        auto* cp = engine.first<ChekpointHandler>();
        auto* score = ScoreManager::Instance(engine);
        auto* timer = engine.first<TimeCounter>();
        if (cp) {
            if (lastPoint >= 0 && cp->currentPoint != lastPoint) {
                ++out.checkpoints;
                say("Checkpoint passed, now on waypoint " + std::to_string(cp->currentPoint) + "; coins " +
                    std::to_string(score ? score->score : 0) +
                    (timer ? "; time left " + clock(timer->Minutes, timer->Seconds) : ""));
            }
            lastPoint = cp->currentPoint;
        }
        if (timer && engine.time().time >= nextClockReport) {
            say("Countdown " + clock(timer->Minutes, timer->Seconds));
            nextClockReport += 15.0;
        }
        if (gm && gm->PanelName != panel) {
            panel = gm->PanelName;
            say("Panel: " + panel);
            if (panel == data::panel::LevelComplete || panel == data::panel::GameOver) {
                out.won = panel == data::panel::LevelComplete;
                out.lost = !out.won;
                break;
            }
        }
    }
    out.sceneSeconds = engine.time().time - start;
    if (auto* gm = engine.first<GameMaster>(); gm && engine.activeScene().name() == sceneName)
        out.seconds = gm->timeDriven();
    if (auto* score = ScoreManager::Instance(engine)) out.coins = score->score;
    return out;
}

} // namespace content
