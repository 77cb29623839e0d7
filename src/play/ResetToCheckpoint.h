#pragma once
#include "platform/core/Component.h"

#include <functional>
#include <vector>

namespace eng {
class HeightfieldCollider;
}
class ChekpointHandler;
class GameMaster;
class VehicleSpawner;

// Puts the player's vehicle back on the route: on the last checkpoint it drove through, facing on
// along the route, or at the level's spawn before the first. By the key R (the gamepad's Y), by the
// on-screen button, and on its own when the vehicle has fallen below the ground or, on a won level
// driven on, into the water. The clock runs on; the move fires no trigger and pays nothing. Once the
// attempt is over it does nothing, unless the player drives on after the win.
class ResetToCheckpoint : public eng::Component {
  public:
    eng::Ref<ChekpointHandler> checkpoint;
    eng::Ref<VehicleSpawner> spawner;
    eng::Ref<GameMaster> gameMaster;
    float belowGround = 3.0f; // metres under the terrain that count as fallen out of the world

    // The on-screen button and the key; false when the attempt is over or there is no vehicle.
    bool ResetVehicle();
    // Told of each reset the player asks for (not the automatic ones), so a replay can repeat it.
    std::function<void()> pressed;
    int resets() const { return resets_; }

    void onFrame() override;

    // Back on the route without a press to record: a won level driven on that meets the water.
    bool putBack();

  private:
    eng::SceneObject* vehicle();
    bool belowTheWorld(glm::vec3 p);
    float groundAt(glm::vec3 p, float otherwise);
    std::vector<eng::Ref<eng::HeightfieldCollider>> terrain_;

    bool keyWasDown_ = false;
    int resets_ = 0;
};
