#pragma once
#include "platform/anim/Animation.h"
#include "platform/core/Component.h"

#include <vector>

class ScoreManager;

// A scoring marker hopping along its own positions: every pass pays 50 coins, the wrap back to the
// first position included. A pass counts when the vehicle leaves it.
class WaypointSystem : public eng::Component {
  public:
    std::vector<eng::Ref<eng::SceneObject>> wayPoints;
    int currentWaypoint = 0;
    int totalWaypoint = 0;
    eng::Ref<eng::Animation> anim;
    eng::Ref<ScoreManager> addScore;
    eng::Ref<eng::Animation> scoreAnimation;

    void onStart() override;
    void onTriggerExit(eng::Collider& other) override;

  private:
    void playerPassed();
    void moveToCurrent();
};
