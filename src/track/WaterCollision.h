#pragma once
#include "platform/core/Component.h"

class GameMaster;

// On an object that can fall into water: entering a "water" volume slows the game and, half a second
// of game time later, ends the attempt.
class WaterCollision : public eng::Component {
  public:
    eng::TimedSequence GameOver();

    void onStart() override;
    void onTriggerEnter(eng::Collider& other) override;

  private:
    eng::Ref<GameMaster> _GameMaster;
};
