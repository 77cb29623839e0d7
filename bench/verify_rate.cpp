// How fast one core checks submitted runs, the way a server's verify worker does: the autopilot's
// attempt at each level given (default 1 4 8 15 22 29) is recorded once, every run is checked once to
// warm what a worker keeps between runs, then all of them are checked again and again for a few rounds.
// Prints each level's check and the rounds' verified game seconds per wall second on this one core.
// Usage: verify_rate [--rounds N] [LEVEL...]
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
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::uint8_t> recordAttempt(int level) {
    resetGameStatics();
    eng::Engine engine;
    replay::registerRecordedGame(engine);
    LockingManagementMountain::LevelNumberM = level;
    engine.loadSceneNow(content::sceneForLevel(level));
    const int limit = content::timeLimitSeconds(level);
    content::driveLevel(engine, level, (limit ? limit : 540) + 30.0);
    auto bytes = replay::encode(engine.first<ReplayRecorder>()->snapshot());
    resetGameStatics();
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    std::vector<int> levels;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--rounds" && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else
            levels.push_back(std::atoi(argv[i]));
    }
    if (levels.empty()) levels = {1, 4, 8, 15, 22, 29};
    std::vector<std::vector<std::uint8_t>> runs;
    for (int level : levels)
        runs.push_back(recordAttempt(level));

    int failed = 0;
    auto check = [&](std::size_t i, double& game) {
        auto start = Clock::now();
        replay::VerifyResult v = replay::verifyReplay(runs[i]);
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        game += v.gameSeconds;
        failed += v.reproduced() ? 0 : 1;
        return std::pair{v, wall};
    };
    // First checks: each level's scene is built for the first time in this process.
    for (std::size_t i = 0; i < runs.size(); ++i) {
        double game = 0;
        auto [v, wall] = check(i, game);
        std::printf("level %2d: %-10s %6.1f game s, first check %.3f s wall (%.0f x)\n", levels[i],
                    v.reproduced() ? "reproduced" : v.reason.c_str(), game, wall, game / wall);
    }
    double game = 0;
    auto start = Clock::now();
    for (int r = 0; r < rounds; ++r)
        for (std::size_t i = 0; i < runs.size(); ++i)
            check(i, game);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("verified: %.1f game s in %.3f s wall over %d rounds: %.0f game s per second on one core\n",
                game, wall, rounds, game / wall);
    return failed ? 1 : 0;
}
