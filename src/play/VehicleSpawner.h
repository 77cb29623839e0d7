#pragma once
#include "platform/core/Component.h"
#include "platform/core/Resources.h"

#include <vector>

class GameMaster;

// Places the player's vehicle at the level's spawn point, moves the destination to the next one and
// points the chase camera at the vehicle; completes the level when a destination enters its trigger
// while the checkpoint stands near it.
class VehicleSpawner : public eng::Component {
  public:
    // In the garage's order, so its saved index picks the same vehicle here.
    std::vector<eng::TemplateRef> selectableVehicles;
    // Entry k-1 is where level k of the scene begins, entry k where it ends.
    std::vector<eng::Ref<eng::SceneObject>> Spawnpoints;
    int selectedCarIndex = 0;
    eng::Ref<eng::SceneObject> currentSpawnpoint;
    eng::Ref<eng::SceneObject> Destination;
    eng::Ref<eng::SceneObject> chekPoint;
    int currentLevel = 0;
    float distance = 0.0f;

    eng::TimedSequence LevelCompleted();

    void onCreate() override;
    void onStart() override;
    void onFrame() override;
    void onTriggerEnter(eng::Collider& other) override;

  private:
    void Spawn();
    void measureDistance();
    void destinationEntered();

    eng::Ref<GameMaster> _GameMaster;
    bool reportedDistance_ = false;
};
