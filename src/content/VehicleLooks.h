#pragma once
#include "data/VehicleCatalogue.h"
#include "platform/core/Scene.h"

#include <string>

// The vehicles' models for the menus: body, cabin and wheels as meshes, from the catalogue's looks.
namespace content {

// A visual-only model of garage vehicle `index` under `parent`: the object "Body" and four wheels
// named "Wheel FL", "Wheel FR", "Wheel RL", "Wheel RR", with their centres at wheel height above the
// parent's origin.
eng::SceneObject& buildVehicleModel(eng::Scene& scene, eng::SceneObject* parent, int index,
                                    const std::string& name = "");

} // namespace content
