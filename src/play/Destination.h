#pragma once
#include "platform/core/Component.h"

#include "platform/ui/Ui.h"

#include <string>

class ChekpointHandler;
class GameMaster;

// The finish line on the level's destination: slows the game, pays 10 into "PlayerCoins", hides the
// route's checkpoints and the checkpoint's gate, and completes the level a second later; but only once
// every checkpoint of the route was passed: before that it says how many are missing and lets the
// vehicle drive on.
class Destination : public eng::Component {
  public:
    eng::Ref<eng::SceneObject> Checkpoints;
    // Only the gate's looks (may be missing): the goal check rides on the checkpoint itself.
    eng::Ref<eng::SceneObject> CheckpointLooks;
    // Where the finish says how many checkpoints are missing (may be missing); shown for a few seconds.
    eng::Ref<eng::Text> missingText;
    float missingShownSeconds = 3.0f;

    int playerCoins() const;

    eng::TimedSequence Completed();

    void onStart() override;
    void onTriggerEnter(eng::Collider& other) override;
    void onFrame() override;

    // "3 checkpoints missing", "1 checkpoint missing".
    static std::string missingLine(int missing);

  private:
    void playerArrived();

    eng::Ref<GameMaster> _GameMaster;
    eng::Ref<ChekpointHandler> route_;
    double hideMissingAt_ = -1.0;
};
