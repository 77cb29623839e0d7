// Replays headless, the way a server checks a submitted score: for each level given (default 8 and
// 29), the autopilot's attempt is recorded, then checked by playing it in a fresh engine. Prints the
// replay's size per game minute, what recording costs on a frame, and how fast the check plays in game
// seconds per wall second beside the attempt itself.
#include "GameStatics.h"
#include "content/LevelRun.h"
#include "content/Scenes.h"
#include "menus/LockingManagementMountain.h"
#include "platform/engine/Engine.h"
#include "replay/RecordedGame.h"
#include "replay/ReplayRecorder.h"
#include "replay/Verify.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The recorder's own work on a frame with a physics step, on the level's scene after `frames`
// frames of the autopilot: its step hook and its frame hook, called as the engine calls them.
double recordingCostMicros(int level) {
    resetGameStatics();
    eng::Engine engine;
    replay::registerRecordedGame(engine);
    LockingManagementMountain::LevelNumberM = level;
    engine.loadSceneNow(content::sceneForLevel(level));
    content::driveLevel(engine, level, 5.0);
    auto* rec = engine.first<ReplayRecorder>();
    const int n = 200'000;
    auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
        rec->onPhysicsStep();
        rec->onLateFrame();
    }
    double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / n;
    resetGameStatics();
    return us;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> levels;
    for (int i = 1; i < argc; ++i)
        levels.push_back(std::atoi(argv[i]));
    if (levels.empty()) levels = {8, 29};
    int failed = 0;
    for (int level : levels) {
        resetGameStatics();
        replay::Replay r;
        double attemptGame = 0, attemptWall = 0;
        {
            eng::Engine engine;
            replay::registerRecordedGame(engine);
            engine.loadSceneNow(content::SplashScene);
            engine.runFrames(2);
            LockingManagementMountain::LevelNumberM = level;
            engine.loadSceneNow(content::sceneForLevel(level));
            int limit = content::timeLimitSeconds(level);
            auto start = Clock::now();
            double t0 = engine.time().time;
            content::driveLevel(engine, level, (limit ? limit : 540) + 30.0);
            attemptWall = std::chrono::duration<double>(Clock::now() - start).count();
            attemptGame = engine.time().time - t0;
            r = engine.first<ReplayRecorder>()->snapshot();
        }
        resetGameStatics();
        auto bytes = replay::encode(r);
        auto start = Clock::now();
        replay::VerifyResult v = replay::verifyReplay(bytes);
        double wall = std::chrono::duration<double>(Clock::now() - start).count();
        double minutes = r.outcome.finishMs / 60000.0;
        std::printf("level %d: %s\n", level, replay::describe(v.outcome).c_str());
        std::printf(
            "  replay %zu bytes for %.2f game minutes: %.0f bytes per minute (%zu frames, %u steps)\n",
            bytes.size(), minutes, bytes.size() / std::max(minutes, 1e-9), r.frames.size(), r.outcome.steps);
        std::printf("  check: %s, %.1f s of game time in %.3f s wall (with the scene's loading): %.0f x real "
                    "time; the attempt itself: %.0f x\n",
                    v.reproduced() ? "reproduced" : v.reason.c_str(), v.gameSeconds, wall,
                    v.gameSeconds / wall, attemptGame / attemptWall);
        failed += v.reproduced() ? 0 : 1;
    }
    std::printf("recording: %.3f us per frame (the recorder's step and frame hooks)\n",
                recordingCostMicros(levels[0]));
    return failed ? 1 : 0;
}
