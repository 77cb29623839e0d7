#pragma once
#include "platform/core/Component.h"

class GameMaster;

// The finish line on the level's destination: slows the game, pays 10 into "PlayerCoins", hides the
// route's checkpoints and completes the level a second later.
class Destination : public eng::Component {
  public:
    eng::Ref<eng::SceneObject> Checkpoints;

    int playerCoins() const;

    eng::TimedSequence Completed();

    void onStart() override;
    void onTriggerEnter(eng::Collider& other) override;

  private:
    void playerArrived();

    eng::Ref<GameMaster> _GameMaster;
};
