#pragma once
#include "content/Levels.h"
#include "platform/engine/Engine.h"
#include "platform/vehicle/Autopilot.h"
#include "platform/vehicle/VehicleDef.h"

#include <functional>
#include <optional>
#include <string>

// Playing a level with the autopilot: for the headless runner, the flow tests and the proof that
// every level can be won in time.
namespace content {

DrivingKind kindForLevel(int level);  // 15-28 in the mountains, everything else on the hills
const char* sceneForLevel(int level); // "Challenge" or "GamePlay"
int timeLimitSeconds(int level);      // 0 for numbers outside the route's table

// Puts the autopilot on the scene's vehicle, on the route that wins `level` in the running scene;
// false when there is no vehicle yet.
bool engageAutopilot(eng::Engine& engine, int level);
// The autopilot's pace for a vehicle: how fast, how hard it corners and brakes.
void setPace(eng::Autopilot& pilot, const eng::VehicleDef& vehicle);

struct LevelOutcome {
    bool won = false;
    bool lost = false;
    double seconds = 0;         // the time driven: the attempt's clock at the end panel
    double sceneSeconds = 0;    // game time from the scene's start to the end panel
    double clockStartedAt = -1; // game time since the scene's start when the clock started; -1 never
    int coins = 0;              // the coin counter at the end
    int checkpoints = 0;        // checkpoint passes
};

// Runs the loaded driving scene at a fixed 1/60 s frame until an end panel shows (or `maxSeconds` of
// game time pass), with the autopilot driving (unless `autopilot` is false: then no one drives). `report`
// gets readable lines as it goes (untimed). `maxFrames` (when not negative) stops it sooner. `afterFrame`
// runs after every frame, so a caller watching other things (the ads) sees them on time.
LevelOutcome driveLevel(eng::Engine& engine, int level, double maxSeconds,
                        const std::function<void(const std::string&)>& report = {}, long maxFrames = -1,
                        const std::function<void()>& afterFrame = {}, bool autopilot = true);

} // namespace content
