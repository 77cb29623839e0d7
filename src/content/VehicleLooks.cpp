#include "content/VehicleLooks.h"
#include "platform/render/MeshRenderer.h"

#include <algorithm>

namespace content {

namespace {

eng::MaterialPtr paintMaterial(const std::string& name, glm::vec4 color) {
    auto m = std::make_shared<eng::Material>();
    m->name = name;
    m->shader = "lit";
    m->color = color;
    return m;
}

eng::SceneObject& part(eng::Scene& s, const std::string& name, eng::SceneObject* parent, eng::MeshPtr mesh,
                       eng::MaterialPtr material, glm::vec3 at) {
    auto& o = s.createObject(name, parent);
    o.transform().setLocalPosition(at);
    auto& r = o.addComponent<eng::MeshRenderer>();
    r.mesh = std::move(mesh);
    r.setSharedMaterial(std::move(material));
    return o;
}

} // namespace

eng::SceneObject& buildVehicleModel(eng::Scene& s, eng::SceneObject* parent, int index,
                                    const std::string& name) {
    const data::Vehicle& vehicle = data::vehicle(index);
    const data::VehicleLook& v = vehicle.look;
    const std::string garageName = vehicle.garageName;
    auto& root = s.createObject(name.empty() ? garageName : name, parent);
    float r = v.wheelRadius;
    auto paint = paintMaterial(garageName + " paint", v.paint);
    auto glass = paintMaterial("glass", v.glass);
    auto tyre = paintMaterial("tyre", v.tyre);
    auto& body = part(s, "Body", &root, eng::Mesh::box(v.body), paint, {0, r + v.body.y * 0.5f, 0});
    part(s, "Cabin", &body, eng::Mesh::box(v.cabin), glass,
         {0, (v.body.y + v.cabin.y) * 0.5f, -v.cabinShift});
    auto wheelMesh = eng::Mesh::cylinder(r, 0.32f, 18);
    const char* names[4] = {"Wheel FL", "Wheel FR", "Wheel RL", "Wheel RR"};
    for (int i = 0; i < 4; ++i) {
        float x = (i % 2 == 0 ? -1.0f : 1.0f) * v.track * 0.5f;
        float z = (i < 2 ? 1.0f : -1.0f) * v.wheelbase * 0.5f;
        part(s, names[i], &root, wheelMesh, tyre, {x, r, z});
    }
    return root;
}

} // namespace content
