#pragma once
#include "platform/vehicle/TyreModel.h"

#include <array>
#include <glm/glm.hpp>
#include <string>

namespace eng {

// Everything that makes one vehicle drive the way it does; the game's catalogue fills one per vehicle.
// Positions are in the vehicle's own frame (Y up, forward +Z, right +X), origin at the centre of the chassis
// box.
struct VehicleDef {
    std::string name = "Vehicle";
    float mass = 1800.0f;        // kg
    float engineForce = 9000.0f; // N, shared by the driven wheels at full throttle
    float brakeForce = 14000.0f; // N, shared by all four wheels at full brake
    float rearBrakeShare = 0.4f; // of it at the rear wheels, so the fronts lock first
    float maxSteerAngle = 32.0f; // degrees, at walking pace; less at speed
    float steerSpeed = 120.0f;   // degrees per second the front wheels turn
    float grip = 1.2f;           // the tyres' peak friction on the road
    float topSpeed = 30.0f;      // m/s forward
    float powerSpeed = 9.0f;     // m/s up to which the engine pulls its full force; its power holds after
    float reverseSpeed = 8.0f;   // m/s backward
    float airDrag = 0.45f;       // N per (m/s)²
    float rollingResistance = 0.012f; // of the tyres, as a share of the load; the ground adds its own
    float rollInfluence = 0.08f;      // how much cornering forces roll the body (1 = fully)
    bool frontDrive = true;
    bool rearDrive = true;
    float rearDriveShare = 0.7f; // of the drive and the engine's braking, when all four wheels drive

    // The automatic gearbox: each gear's road speed at the redline, as a share of the top speed. The
    // pull at the wheels follows the gear (a lower gear pulls harder) and the engine's torque curve.
    std::array<float, 5> gearSpeeds{0.27f, 0.45f, 0.64f, 0.84f, 1.06f};
    float idleRpm = 800.0f;
    float redlineRpm = 6000.0f;
    float shiftTime = 0.25f;     // s the drive is cut while a gear changes
    float engineBraking = 0.14f; // share of the weight the engine holds back with at the redline
    float holdSpeed = 0.4f;      // m/s: below it, with nothing pressed, the brakes hold the vehicle
    TyreDef tyre;                // how the front tyres turn slip into force
    // The rear tyres peak at a smaller slip angle, so that a car turned in hard and let go of the
    // throttle steps its tail out, and a handbrake swings it round.
    TyreDef rearTyre = rearTyreOf(TyreDef{});

    float wheelRadius = 0.42f;
    float suspensionRestLength = 0.35f; // m of suspension below the mount when unloaded
    float suspensionTravel = 0.3f;      // m it may compress
    float suspensionStiffness = 32.0f;  // per kg of vehicle: (N/m)/kg
    float suspensionCompression = 2.6f; // damping while compressing, per kg
    float suspensionRelaxation = 3.6f;  // damping while extending, per kg

    glm::vec3 chassisSize{1.9f, 0.9f, 4.4f};
    glm::vec3 centerOfMass{0.0f, -0.4f, 0.05f};
    // Wheel centres with the suspension at rest: front left, front right, rear left, rear right.
    std::array<glm::vec3, 4> wheelPositions{glm::vec3{-0.86f, -0.5f, 1.38f}, glm::vec3{0.86f, -0.5f, 1.38f},
                                            glm::vec3{-0.86f, -0.5f, -1.38f},
                                            glm::vec3{0.86f, -0.5f, -1.38f}};
};

} // namespace eng
