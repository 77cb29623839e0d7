#include "content/VehicleLooks.h"
#include "content/MeshBuild.h"

namespace content {

eng::SceneObject& buildVehicleModel(eng::Scene& s, eng::SceneObject* parent, int index,
                                    const std::string& name) {
    const data::Vehicle& vehicle = data::vehicle(index);
    const data::VehicleLook& v = vehicle.look;
    const std::string garageName = vehicle.garageName;
    auto& root = s.createObject(name.empty() ? garageName : name, parent);
    float r = v.wheelRadius;
    auto paint = material(garageName + " paint", "lit", v.paint);
    auto glass = material("glass", "lit", v.glass);
    auto tyre = material("tyre", "lit", v.tyre);
    auto& body = meshObject(s, "Body", &root, eng::Mesh::box(v.body), paint, {0, r + v.body.y * 0.5f, 0});
    meshObject(s, "Cabin", &body, eng::Mesh::box(v.cabin), glass,
               {0, (v.body.y + v.cabin.y) * 0.5f, -v.cabinShift});
    auto wheelMesh = eng::Mesh::cylinder(r, 0.32f, 18);
    const char* names[4] = {"Wheel FL", "Wheel FR", "Wheel RL", "Wheel RR"};
    for (int i = 0; i < 4; ++i) {
        float x = (i % 2 == 0 ? -1.0f : 1.0f) * v.track * 0.5f;
        float z = (i < 2 ? 1.0f : -1.0f) * v.wheelbase * 0.5f;
        meshObject(s, names[i], &root, wheelMesh, tyre, {x, r, z});
    }
    return root;
}

} // namespace content
