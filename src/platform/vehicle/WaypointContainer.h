#pragma once
#include "platform/core/Component.h"

#include <glm/glm.hpp>
#include <vector>

namespace eng {

// A route: its waypoint objects in order, counted from 0.
class WaypointContainer : public Component {
  public:
    std::vector<Ref<SceneObject>> waypoints;

    // World positions of the waypoints that still exist, in order.
    std::vector<glm::vec3> positions() const;
};

} // namespace eng
