#pragma once
#include "platform/core/Scene.h"

#include <glm/glm.hpp>
#include <string>

// How the five vehicles look: body, cabin and wheels as meshes, in the garage's order
// (Lincolin, Navigator, Land Rover, Hummer, Prado).
namespace content {

struct VehicleLook {
    std::string name;
    glm::vec4 paint;
    glm::vec3 body;   // width, height, length of the lower body
    glm::vec3 cabin;  // of the cabin on top
    float cabinShift; // cabin offset towards the back
    float wheelRadius;
    float track;     // wheel centres apart, left to right
    float wheelbase; // front to rear axle
};

inline constexpr int kVehicleCount = 5;
const VehicleLook& vehicleLook(int index);

// A visual-only model under `parent`: the object "Body" and four wheels named "Wheel FL", "Wheel FR",
// "Wheel RL", "Wheel RR", with their centres at wheel height above the parent's origin.
eng::SceneObject& buildVehicleModel(eng::Scene& scene, eng::SceneObject* parent, int index,
                                    const std::string& name = "");

} // namespace content
