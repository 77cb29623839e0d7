#include "replay/ReplayPlayer.h"
#include "content/LevelRun.h"
#include "content/Levels.h"
#include "data/LevelTable.h"
#include "data/VehicleCatalogue.h"
#include "platform/engine/Engine.h"
#include "play/GameMaster.h"
#include "play/ResetToCheckpoint.h"
#include "progress/CurrentLevel.h"
#include "progress/Keys.h"
#include "replay/ReplayRecorder.h"

namespace replay {

const char* sceneOf(const Replay& r) {
    return data::sceneName(r.scene == 1 ? data::DrivingKind::Mountains : data::DrivingKind::Hills);
}

double longestRealSeconds(int level) {
    return double(content::timeLimitSeconds(level)) + kEndSeconds + kPausedSeconds;
}

std::string checkAgainstLevel(const Replay& r, float physicsStep) {
    const data::Level* row = data::findLevel(r.level);
    if (!row) return "replay of level " + std::to_string(r.level) + ", which this game has not";
    if (r.vehicle < 0 || r.vehicle >= data::vehicleCount())
        return "replay with vehicle " + std::to_string(r.vehicle) + ", which this game has not";
    const std::uint8_t scene = data::kindOf(r.level) == data::DrivingKind::Mountains ? 1 : 0;
    if (r.scene != scene)
        return "replay of level " + std::to_string(r.level) + " in a scene the level is not played in";
    if (r.hillsSeed != content::trackSettings(data::DrivingKind::Hills).seed ||
        r.mountainsSeed != content::trackSettings(data::DrivingKind::Mountains).seed)
        return "replay made on other ground (its terrain seeds are not this game's)";
    // The game time owed to the next step is always less than one step.
    if (!(r.physicsPhase >= 0.0 && r.physicsPhase < double(physicsStep)))
        return "replay with a physics phase of more than one step";
    if (!(r.startTime >= 0.0 && r.startTime <= kLatestStart)) return "replay with a start clock out of range";
    double seconds = 0.0;
    for (const Frame& f : r.frames)
        seconds += f.dt;
    const double most = longestRealSeconds(r.level);
    if (seconds > most || double(r.frames.size()) > most * kMostFramesPerSecond)
        return "replay longer than its level allows";
    return {};
}

std::string startPlayback(eng::Engine& engine, const Replay& r) {
    if (std::string why = checkAgainstLevel(r, engine.time().fixedDeltaTime); !why.empty()) return why;
    // The recording left out what an ad held; here every recorded frame is played.
    engine.playingRecordedFrames = true;
    engine.prefs().setInt(keys::CurrentVehicle, r.vehicle);
    currentlevel::set(r.level);
    engine.time().time = r.startTime;
    engine.setPhysicsPhase(r.physicsPhase);
    engine.loadSceneNow(sceneOf(r));
    ReplayRecorder* rec = playbackRecorder(engine);
    if (!rec) return "the level's scene has no recorder";
    rec->playback = true;
    return {};
}

void playFrame(eng::Engine& engine, const Replay& r, std::size_t index) {
    const Frame& f = r.frames[index];
    engine.input().vehicle() = axesOf(f.input);
    if (f.presses) {
        // The window hands presses to the start of the next frame; so does the replay.
        eng::Ref<GameMaster> gm(engine.first<GameMaster>());
        eng::Ref<ResetToCheckpoint> reset(engine.first<ResetToCheckpoint>());
        std::uint8_t presses = f.presses;
        engine.mainThread().post([gm, reset, presses] {
            if ((presses & PressReset) && reset) reset->ResetVehicle();
            if (!gm) return;
            if (presses & PressPause) gm->PausedHere();
            if (presses & PressSettings) gm->SettingClicked();
            if (presses & PressSettingsBack) gm->SettingBackClicked();
            if (presses & PressResume) gm->Resume();
        });
    }
    engine.frame(f.dt);
}

ReplayRecorder* playbackRecorder(eng::Engine& engine) {
    return engine.first<ReplayRecorder>();
}

} // namespace replay
