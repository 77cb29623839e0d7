#pragma once
#include "data/VehicleCatalogue.h"
#include "platform/core/Scene.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"

#include <vector>

// The five vehicle bodies, built from panels by code: a compact off-roader, a pickup, a large SUV, a
// classic boxy four-by-four and a long-travel desert truck (the catalogue's `bodyType` 1-5; 0 and
// others get the compact). Each has shaped panels in the catalogue's paint, a cabin with glass,
// bumpers, door mirrors, head and tail lights that glow in dusk levels, a livery of its own (stripes,
// the number on the doors, the maker's badge on the nose) and tyres with tread and rims.
namespace content {

// Where the wheels are in the body's frame: every body is shaped around them.
struct BodyFrame {
    float wheelY; // wheel centres' height
    float wheelRadius;
    float frontZ, rearZ; // axles
    float track;         // wheel centres apart, left to right
};

// Adds the body's parts under `body`; returns the materials that take mud (paint, trim, livery).
std::vector<eng::MaterialPtr> buildVehicleBody(eng::Scene& s, eng::SceneObject& body,
                                               const data::VehicleLook& look, const BodyFrame& f);
// A tyre along X with a tread and a rim with spokes that show it turning.
eng::MeshPtr wheelMesh(float radius, float width, glm::vec4 tyre);

} // namespace content
