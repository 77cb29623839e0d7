/*
 * Turns a route's object references into world positions; lost waypoints are skipped, so later
 * indices shift down.
 */
#include "platform/vehicle/WaypointContainer.h"

namespace eng {

std::vector<glm::vec3> WaypointContainer::positions() const {
    std::vector<glm::vec3> out;
    out.reserve(waypoints.size());
    for (const auto& w : waypoints)
        if (SceneObject* o = w.get()) out.push_back(o->transform().position());
    return out;
}

} // namespace eng
