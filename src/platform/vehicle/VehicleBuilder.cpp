#include "platform/vehicle/VehicleBuilder.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Scene.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/WheelProbe.h"

namespace eng {

SceneObject& buildVehicle(Scene& scene, const VehicleDef& def) {
    SceneObject& root = scene.createObject(def.name);
    root.tag = "Player";
    auto& rb = root.addComponent<Rigidbody>();
    rb.mass = def.mass;
    rb.centerOfMass = def.centerOfMass;
    rb.angularDrag = 0.3f;
    rb.canSleep = false;
    root.addComponent<BoxCollider>().size = def.chassisSize;
    root.addComponent<VehicleController>().def = def;

    const char* names[] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
    for (int i = 0; i < 4; ++i) {
        SceneObject& o = scene.createObject(names[i], &root);
        o.transform().setLocalPosition(def.wheelPositions[i]);
        auto& w = o.addComponent<WheelProbe>();
        bool front = i < 2;
        w.steers = front;
        w.drives = front ? def.frontDrive : def.rearDrive;
        w.radius = def.wheelRadius;
        w.suspensionRestLength = def.suspensionRestLength;
        w.suspensionTravel = def.suspensionTravel;
        w.suspensionStiffness = def.suspensionStiffness;
        w.suspensionCompression = def.suspensionCompression;
        w.suspensionRelaxation = def.suspensionRelaxation;
        w.grip = def.grip;
        w.rollInfluence = def.rollInfluence;
    }

    SceneObject& sounds = scene.createObject("All Audio Sources", &root);
    auto& engineSound = sounds.addComponent<AudioSource>();
    engineSound.clip = "engine";
    engineSound.loop = true;
    engineSound.playOnAwake = true;
    // Tyres, air and springs: the loops play all along, silent until the vehicle slides or speeds.
    for (const char* clip : {"skid", "wind"}) {
        auto& loop = sounds.addComponent<AudioSource>();
        loop.clip = clip;
        loop.loop = true;
        loop.playOnAwake = true;
        loop.volume = 0.0f;
    }
    sounds.addComponent<AudioSource>().clip = "thump";
    return root;
}

} // namespace eng
