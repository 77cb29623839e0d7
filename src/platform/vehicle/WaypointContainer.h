#pragma once
#include "platform/core/Component.h"

#include <vector>

namespace eng {

// A route: its waypoint objects in order, counted from 0.
class WaypointContainer : public Component {
public:
    std::vector<Ref<SceneObject>> waypoints;
};

} // namespace eng
