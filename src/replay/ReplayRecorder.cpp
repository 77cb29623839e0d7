#include "replay/ReplayRecorder.h"
#include "content/Levels.h"
#include "data/Names.h"
#include "online/OnlineClient.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/Autopilot.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/WheelProbe.h"
#include "play/ChekpointHandler.h"
#include "play/GameMaster.h"
#include "play/ResetToCheckpoint.h"
#include "progress/CurrentLevel.h"
#include "progress/Keys.h"
#include "progress/ScoreManager.h"
#include "replay/ContentHash.h"
#include "replay/ReplayLibrary.h"

#include <cmath>

using namespace replay;

void ReplayRecorder::onCreate() {
    Replay& r = replay_;
    r.contentHash = contentHash(engine());
    r.level = currentlevel::get();
    r.vehicle = prefs().getInt(keys::CurrentVehicle);
    r.scene = engine().activeScene().name() == data::scene::Challenge ? 1 : 0;
    r.hillsSeed = content::trackSettings(data::DrivingKind::Hills).seed;
    r.mountainsSeed = content::trackSettings(data::DrivingKind::Mountains).seed;
    r.startTime = time().time;
    r.physicsPhase = engine().physicsPhase();
    ground_ =
        &content::groundFor(r.scene == 1 ? data::DrivingKind::Mountains : data::DrivingKind::Hills, r.level);
    startCoins_ = prefs().getInt(keys::HightScore);
    r.frames.reserve(60 * 180);
    if (auto* gm = object().getComponent<GameMaster>()) {
        gm_ = gm;
        gm->pressed = [this](GameMaster::Press p) {
            static constexpr std::uint8_t bits[] = {PressPause, PressResume, PressSettings,
                                                    PressSettingsBack};
            presses_ |= bits[int(p)];
        };
    }
    if (auto* reset = engine().first<ResetToCheckpoint>())
        reset->pressed = [this] { presses_ |= PressReset; };
}

eng::VehicleController* ReplayRecorder::vehicle() {
    if (!vehicle_) vehicle_ = engine().first<eng::VehicleController>();
    return vehicle_.get();
}

// Runs before the vehicle's own step (the vehicle is made after the scene's objects).
void ReplayRecorder::onPhysicsStep() {
    if (finished_) return;
    eng::VehicleController* car = vehicle();
    if (!car) return;
    // Inputs are taken once a frame, as a player's are: a frame of two steps drives both with the
    // axes of its first, so one frame's record holds what was driven.
    if (car->autopilot) {
        if (!stepped_) stepInput_ = quantize(car->autopilotInput());
        car->setAutopilotInput(axesOf(stepInput_));
        replay_.autopilot = true;
    } else {
        if (!stepped_) stepInput_ = quantize(engine().input().vehicle());
        engine().input().vehicle() = axesOf(stepInput_);
    }
    stepped_ = true;

    // The pose the previous step left.
    Hasher h;
    glm::vec3 p = car->transform().position();
    h.add(p);
    h.add(car->transform().rotation());
    if (eng::Rigidbody* rb = car->body()) {
        h.add(rb->velocity());
        h.add(rb->angularVelocity());
    }
    if (stepHashes) stepHashes->push_back(h.h);
    chain_.add(h.h);
    if (havePosition_) {
        // The wheels' contacts are those of the step that moved the vehicle here.
        const double moved = double(glm::distance(p, lastPosition_));
        distance_ += moved;
        bool offRoad = false;
        for (const eng::WheelProbe* w : car->wheels())
            if (w->isGrounded()) {
                const glm::vec3 c = w->contactPoint();
                offRoad = offRoad || ground_->surfaceAt(c.x, c.z) != content::Surface::Road;
            }
        if (offRoad) offRoad_ += moved;
    }
    lastPosition_ = p;
    havePosition_ = true;
    if (++replay_.outcome.steps % kMarkSteps == 0) replay_.marks.push_back(chain_.h);
}

// After the frame's sequences, so an end panel set by one counts in this frame.
void ReplayRecorder::onLateFrame() {
    if (finished_) return;
    Frame f;
    f.dt = time().unscaledDeltaTime;
    f.input = stepped_ || replay_.frames.empty() ? stepInput_ : replay_.frames.back().input;
    f.presses = presses_;
    replay_.frames.push_back(f);
    stepped_ = false;
    presses_ = 0;

    if (!checkpoint_) checkpoint_ = engine().first<ChekpointHandler>();
    if (ChekpointHandler* cp = checkpoint_.get()) {
        if (lastPoint_ >= 0 && cp->currentPoint != lastPoint_) {
            ++replay_.outcome.checkpoints;
            checkpointFrames_.push_back(std::uint32_t(replay_.frames.size() - 1));
        }
        lastPoint_ = cp->currentPoint;
    }
    if (!playback && !warnedReset_ && vehicle_)
        if (auto* pilot = vehicle_->object().getComponent<eng::Autopilot>(); pilot && pilot->resets() > 0) {
            warnedReset_ = true;
            log().write(
                "ReplayRecorder: the autopilot moved the vehicle itself; this replay will not play back");
        }
    if (GameMaster* gm = gm_.get()) {
        if (gm->PanelName == data::panel::LevelComplete)
            finish(Result::Won);
        else if (gm->PanelName == data::panel::GameOver)
            finish(Result::Lost);
    }
}

Outcome ReplayRecorder::outcome() const {
    Outcome o = replay_.outcome;
    o.level = replay_.level;
    o.vehicle = replay_.vehicle;
    o.poseHash = chain_.h;
    o.distanceMm = std::uint32_t(std::min(distance_ * 1000.0, 4e9));
    // Rounded up, so a touch of the grass however short never reads as none.
    o.offRoadMm = std::uint32_t(std::min(std::ceil(offRoad_ * 1000.0), 4e9));
    if (!finished_) {
        // The time driven, as the level's best time keeps it; without a controller, the scene's time.
        const GameMaster* gm = gm_.get();
        const double seconds = gm ? gm->timeDriven() : time().time - replay_.startTime;
        o.finishMs = std::uint32_t(std::llround(std::max(0.0, seconds) * 1000.0));
        ScoreManager* score = ScoreManager::Instance(engine());
        o.coins = score ? score->score - startCoins_ : 0;
    }
    return o;
}

Replay ReplayRecorder::snapshot() const {
    Replay r = replay_;
    if (!finished_) r.outcome = outcome();
    return r;
}

void ReplayRecorder::finish(Result result) {
    replay_.outcome = outcome();
    replay_.outcome.result = result;
    finished_ = true;
    keep();
}

// Hands the attempt to the library; an attempt left before its end is kept as unfinished.
void ReplayRecorder::keep() {
    if (kept_ || playback || replay_.frames.empty()) return;
    if (!finished_) {
        replay_.outcome = outcome();
        replay_.outcome.result = Result::Unfinished;
        finished_ = true;
    }
    kept_ = true;
    if (auto* library = engine().first<ReplayLibrary>()) library->keep(replay_);
    // A win is the player's score: its replay goes to the games service, which plays it to rank it.
    // A player's own level has no board there.
    if (replay_.outcome.won() && !data::isOwnLevel(replay_.level))
        if (auto* online = OnlineClient::find(engine())) online->submit(replay::encode(replay_));
}

void ReplayRecorder::onDisable() {
    keep();
}

void ReplayRecorder::onQuit() {
    keep();
}
