#pragma once
#include "content/Levels.h"
#include "content/Scenes.h"
#include "platform/engine/Engine.h"

namespace content {

// "GamePlay" (hills) and "Challenge" (mountains): terrain, route, checkpoint, spawner, destination,
// water, scoring chains, the level-play controller and its panels.
void buildDrivingScene(eng::Scene& scene, DrivingKind kind, const GameManagerAdditions& additions = {});
// "Hill": a free drive on the hills with the car chosen in the showroom ("CarIndex").
void buildHillScene(eng::Scene& scene);

// The vehicle templates: "Vehicles/<garage name>" in the garage's order, and the same five under
// "PlayerVehicles/<showroom name>".
void registerVehicleTemplates(eng::Engine& engine);
eng::TemplateRef garageVehicle(eng::Engine& engine, int index);

// Names of the objects tests and runners look for.
inline constexpr const char* kCheckpointObject = "CheckPoint";
inline constexpr const char* kDestinationObject = "Destination";
inline constexpr const char* kGameManagerObject = "GameManager";

} // namespace content
