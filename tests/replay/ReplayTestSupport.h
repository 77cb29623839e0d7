#pragma once
// A game booted as the headless runner boots it, a level driven by the autopilot, and the attempt's
// recorder: what the replay tests record and check.
#include "../play/TestScenes.h"
#include "ads/AdManager.h"
#include "ads/AdsManager1.h"
#include "content/LevelRun.h"
#include "content/Scenes.h"
#include "menus/LockingManagementMountain.h"
#include "platform/engine/Engine.h"
#include "progress/ScoreManager.h"
#include "replay/RecordedGame.h"
#include "replay/ReplayRecorder.h"

#include <memory>
#include <vector>

namespace replaytest {

using testscenes::resetStatics;

struct Recorded {
    replay::Replay replay;
    std::vector<std::uint64_t> stepHashes;
    content::LevelOutcome outcome;
};

// Boots through the splash, plays `level` with `vehicle` to its end (or `maxSeconds`), with
// `beforeFrame(frame)` called before each frame, and returns what the recorder kept.
inline Recorded recordAutopilot(int level, int vehicle = 0, double maxSeconds = 0,
                                std::function<void(eng::Engine&, int)> beforeFrame = {}) {
    resetStatics();
    Recorded out;
    {
        eng::Engine engine;
        replay::registerRecordedGame(engine);
        engine.prefs().setInt("currentVehicle", vehicle);
        engine.loadSceneNow(content::SplashScene);
        engine.runFrames(6);
        LockingManagementMountain::LevelNumberM = level;
        engine.loadSceneNow(content::sceneForLevel(level));
        auto* rec = engine.first<ReplayRecorder>();
        rec->stepHashes = &out.stepHashes;
        if (maxSeconds <= 0) maxSeconds = content::timeLimitSeconds(level) + 30.0;
        if (beforeFrame) {
            bool engaged = false;
            for (int f = 0; f < maxSeconds * 60 && !rec->finished(); ++f) {
                beforeFrame(engine, f);
                engine.frame(1.0f / 60.0f);
                if (!engaged) engaged = content::engageAutopilot(engine, level);
            }
        } else {
            out.outcome = content::driveLevel(engine, level, maxSeconds);
        }
        out.replay = rec->snapshot();
    }
    resetStatics();
    return out;
}

} // namespace replaytest
