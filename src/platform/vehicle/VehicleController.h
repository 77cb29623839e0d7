#pragma once
#include "platform/core/Component.h"

namespace eng {

// The player's drivable vehicle, on an object with a rigid body, tagged "Player". Its own sounds sit
// under the child "All Audio Sources", switched off at start when the sound switch is off.
class VehicleController : public Component {
public:
    void onStart() override;
};

} // namespace eng
