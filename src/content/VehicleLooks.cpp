/*
 * Assembles a menu model from one catalogue row: a root object, a "Body" child filled by
 * buildVehicleBody and four wheel children made from one mesh and one material.
 */
#include "content/VehicleLooks.h"
#include "content/MeshBuild.h"
#include "content/VehicleBody.h"

namespace content {

eng::SceneObject& buildVehicleModel(eng::Scene& s, eng::SceneObject* parent, int index,
                                    const std::string& name) {
    const data::Vehicle& vehicle = data::vehicle(index);
    const data::VehicleLook& v = vehicle.look;
    const std::string garageName = vehicle.garageName;
    auto& root = s.createObject(name.empty() ? garageName : name, parent);
    float r = v.wheelRadius;
    auto& body = s.createObject("Body", &root);
    buildVehicleBody(s, body, v, {r, r, v.wheelbase * 0.5f, -v.wheelbase * 0.5f, v.track});
    auto wheels = wheelMesh(r, 0.32f, v.tyre);
    auto tyre = material("tyre", "lit", {1, 1, 1, 1});
    tyre->group = eng::DrawGroup::Vehicle;
    const char* names[4] = {"Wheel FL", "Wheel FR", "Wheel RL", "Wheel RR"};
    // Even i lies at negative x and the first two at positive z, so i = 2 lands at (-track/2, r,
    // -wheelbase/2), as "Wheel RL".
    for (int i = 0; i < 4; ++i) {
        float x = (i % 2 == 0 ? -1.0f : 1.0f) * v.track * 0.5f;
        float z = (i < 2 ? 1.0f : -1.0f) * v.wheelbase * 0.5f;
        meshObject(s, names[i], &root, wheels, tyre, {x, r, z});
    }
    return root;
}

} // namespace content
