#include "content/VehicleLooks.h"
#include "platform/render/MeshRenderer.h"

#include <algorithm>

namespace content {

namespace {

const VehicleLook kLooks[kVehicleCount] = {
    {"Lincolin", {0.12f, 0.12f, 0.14f, 1}, {1.9f, 0.8f, 4.6f}, {1.7f, 0.7f, 2.4f}, 0.2f, 0.38f, 1.6f, 2.9f},
    {"Navigator", {0.7f, 0.72f, 0.75f, 1}, {2.0f, 0.9f, 4.9f}, {1.8f, 0.8f, 2.9f}, 0.3f, 0.40f, 1.7f, 3.0f},
    {"Land Rover", {0.15f, 0.35f, 0.2f, 1}, {1.9f, 0.9f, 4.4f}, {1.8f, 0.85f, 2.6f}, 0.1f, 0.42f, 1.6f, 2.7f},
    {"Hummer", {0.55f, 0.5f, 0.32f, 1}, {2.2f, 0.9f, 4.7f}, {2.0f, 0.75f, 2.4f}, 0.2f, 0.46f, 1.8f, 3.1f},
    {"Prado", {0.75f, 0.1f, 0.08f, 1}, {1.9f, 0.85f, 4.6f}, {1.75f, 0.8f, 2.6f}, 0.25f, 0.40f, 1.6f, 2.8f},
};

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

const VehicleLook& vehicleLook(int index) {
    return kLooks[std::clamp(index, 0, kVehicleCount - 1)];
}

eng::SceneObject& buildVehicleModel(eng::Scene& s, eng::SceneObject* parent, int index,
                                    const std::string& name) {
    const VehicleLook& v = vehicleLook(index);
    auto& root = s.createObject(name.empty() ? v.name : name, parent);
    float r = v.wheelRadius;
    auto paint = paintMaterial(v.name + " paint", v.paint);
    auto glass = paintMaterial("glass", {0.25f, 0.35f, 0.45f, 1});
    auto tyre = paintMaterial("tyre", {0.06f, 0.06f, 0.06f, 1});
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
