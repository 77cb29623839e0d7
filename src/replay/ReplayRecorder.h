#pragma once
#include "platform/core/Component.h"
#include "replay/Replay.h"

#include <functional>
#include <vector>

class ChekpointHandler;
class GameMaster;
namespace content {
struct Track;
}
namespace eng {
class VehicleController;
}

// Records the attempt of its driving scene: sits on the level-play controller's object and, from
// the scene's first frame to its end panel, keeps every frame's step, the driving axes the vehicle
// took and the pause and settings presses, with a hash of the vehicle's pose at every physics step.
// It also rounds the axes to what a replay keeps before the vehicle drives with them, so a replay
// drives exactly as the attempt did. At the end (or when the attempt is left) the replay goes to the
// scene's ReplayLibrary, which writes it on its own thread.
//
// While a replay plays, the same recorder computes the outcome the replay is checked against.
class ReplayRecorder : public eng::Component {
  public:
    bool playback = false; // computes the outcome only; nothing is kept
    // When set, every physics step's pose hash is appended (tests compare them step by step).
    std::vector<std::uint64_t>* stepHashes = nullptr;
    // The frames (from 0) in which a checkpoint was passed, for a progress bar to mark.
    const std::vector<std::uint32_t>& checkpointFrames() const { return checkpointFrames_; }

    bool finished() const { return finished_; }
    const replay::Replay& replay() const { return replay_; }
    // The outcome so far; final once finished().
    replay::Outcome outcome() const;
    // The attempt so far with its outcome, ready to be written.
    replay::Replay snapshot() const;

    void onCreate() override;
    void onPhysicsStep() override;
    void onLateFrame() override;
    void onDisable() override;
    void onQuit() override;

  private:
    eng::VehicleController* vehicle();
    void finish(replay::Result result);
    void keep();

    replay::Replay replay_;
    eng::Ref<eng::VehicleController> vehicle_;
    eng::Ref<GameMaster> gm_;
    eng::Ref<ChekpointHandler> checkpoint_;
    replay::FrameInput stepInput_;
    bool stepped_ = false;
    std::uint8_t presses_ = 0;
    int lastPoint_ = -1;
    int startCoins_ = 0;
    double distance_ = 0.0;
    double offRoad_ = 0.0;
    const content::Track* ground_ = nullptr; // the scene's, for what each wheel stands on
    glm::vec3 lastPosition_{0.0f};
    bool havePosition_ = false;
    replay::Hasher chain_;
    bool finished_ = false;
    bool kept_ = false;
    bool warnedReset_ = false;
    std::vector<std::uint32_t> checkpointFrames_;
};
