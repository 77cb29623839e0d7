#pragma once
#include "platform/vehicle/VehicleDef.h"

#include <string>

namespace eng {

class Scene;
class SceneObject;

// Builds a drivable vehicle into a scene: the root (tag "Player") with its Rigidbody, chassis
// BoxCollider and VehicleController, four wheel children ("WheelFL", "WheelFR", "WheelRL",
// "WheelRR") and the child "All Audio Sources" with its engine sound. Returns the root, at the
// origin; the caller (or the template that wraps this) places it.
SceneObject& buildVehicle(Scene& scene, const VehicleDef& def);

} // namespace eng
