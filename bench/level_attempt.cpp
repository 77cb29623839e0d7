// A full attempt at level 8 (limit 4:00), headless at a fixed step of 1/60 s: game time simulated per
// wall-clock second, and the mean frame cost split into physics and the rest of the game.
#include "ads/AdManager.h"
#include "ads/AdsManager1.h"
#include "content/LevelRun.h"
#include "content/Scenes.h"
#include "menus/LockingManagementMountain.h"
#include "progress/ScoreManager.h"
#include "replay/RecordedGame.h"

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    int level = argc > 1 ? std::atoi(argv[1]) : 8;
    eng::Engine engine;
    replay::registerRecordedGame(engine);
    engine.loadSceneNow(content::SplashScene);
    engine.runFrames(2);
    LockingManagementMountain::LevelNumberM = level;
    engine.loadSceneNow(content::sceneForLevel(level));
    engine.resetFrameCost();
    auto start = std::chrono::steady_clock::now();
    double gameStart = engine.time().time;
    // The whole limit: on past the win, the level-complete panel runs at a hundredth of the speed.
    auto outcome = content::driveLevel(engine, level, 240.0);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double game = engine.time().time - gameStart;
    const auto& cost = engine.frameCost();
    std::printf("level %d %s in %.1f s of game time\n", level, outcome.won ? "won" : "not won",
                outcome.seconds);
    std::printf("frames %ld, wall %.3f s, game %.1f s: %.0f x real time\n", cost.frames, wall, game,
                game / wall);
    std::printf("mean frame %.1f us: physics %.1f us, game logic and the rest %.1f us\n",
                1e6 * cost.totalSeconds / cost.frames, 1e6 * cost.physicsSeconds / cost.frames,
                1e6 * (cost.totalSeconds - cost.physicsSeconds) / cost.frames);
    ScoreManager::resetStatics();
    AdManager::resetStatics();
    AdsManager1::resetStatics();
    return outcome.won ? 0 : 1;
}
