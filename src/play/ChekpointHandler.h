#pragma once
#include "data/LevelTable.h"
#include "platform/anim/Animation.h"
#include "platform/core/Component.h"
#include "platform/vehicle/WaypointContainer.h"

class TimeCounter;

// The route's one checkpoint: starts on the level's first waypoint with the level's time limit, and
// each time the player drives into it pays 20 coins and hops to the next waypoint.
class ChekpointHandler : public eng::Component {
  public:
    eng::Ref<eng::WaypointContainer> container;
    int currentPoint = 0;
    int totalPoints = 0;
    eng::Ref<eng::Animation> scoreAnim;
    eng::Ref<TimeCounter> timeset;
    // The waypoint the player last drove through (where a reset puts the vehicle back), -1 before the
    // first.
    int lastPassedPoint = -1;
    // Gates driven through so far, and how many the level's route has before its finish (0 for a
    // level outside the table). The finish only counts once none is missing; passes are in order,
    // since only the next gate is ever there to drive through.
    int passes = 0;
    int required = 0;
    int missing() const { return required > passes ? required - passes : 0; }

    // A gate counts when the vehicle passes between its posts, `postOffset` metres either side of
    // the route's centre line, or within `fairMargin` metres outside either post (the trigger the
    // scene gives the checkpoint is that wide). Crossing the gate's line farther out, or the line of
    // a gate after it, misses it: `missedPoint` is then the waypoint of the gate waiting to be
    // passed, until it is; -1 while none is missed.
    float postOffset = 7.0f;
    float fairMargin = 2.0f;
    int missedPoint = -1;
    bool missed() const { return missedPoint >= 0; }

    // The level table's row: the level's first waypoint and time limit.
    using LevelEntry = data::Level;
    static const LevelEntry* findLevel(int level);

    // Waypoint `index` of the route, or null (logged) when there is none.
    eng::SceneObject* waypoint(int index);

    void onStart() override;
    void onFrame() override;
    void onTriggerEnter(eng::Collider& other) override;

  private:
    void TimeSetLevels(float m, float s);
    void playerPassed();
    // Whether the vehicle, from `before` to `after`, crossed the line of waypoint `index`'s gate
    // forwards within `reach` metres of the centre line.
    bool crossed(int index, glm::vec3 before, glm::vec3 after, float reach);

    eng::Ref<eng::SceneObject> player_;
    bool hadVehicle_ = false;
    glm::vec3 lastVehicleAt_{0.0f};
};
