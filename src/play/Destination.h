#pragma once
#include "platform/core/Component.h"

class GameMaster;

// The finish line on the level's destination: slows the game, pays 10 into "PlayerCoins", hides the
// route's checkpoints and the checkpoint's gate, and completes the level a second later.
class Destination : public eng::Component {
  public:
    eng::Ref<eng::SceneObject> Checkpoints;
    // Only the gate's looks (may be missing): the goal check rides on the checkpoint itself.
    eng::Ref<eng::SceneObject> CheckpointLooks;

    int playerCoins() const;

    eng::TimedSequence Completed();

    void onStart() override;
    void onTriggerEnter(eng::Collider& other) override;

  private:
    void playerArrived();

    eng::Ref<GameMaster> _GameMaster;
};
