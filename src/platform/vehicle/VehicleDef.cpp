/*
 * Turns a few 0..1 ratings into a full set of driving numbers and builds the garage's fixed
 * vehicles from them. Each rating is clamped, then scales its fields linearly between two bounds;
 * fields no rating touches keep their `VehicleDef` defaults. The two garage lists share one index
 * and are built once, on first use.
 */
#include "platform/vehicle/VehicleDef.h"

#include <algorithm>

namespace eng {

VehicleDef vehicleFromRatings(std::string name, VehicleRatings r) {
    auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    float power = unit(r.power), control = unit(r.control), brake = unit(r.brake);
    VehicleDef d;
    d.name = std::move(name);
    // Better control makes a lighter vehicle: 0.5 gives 2000 kg, and with power 0.6 the engine
    // force below becomes 2000 * 4.72 = 9440 N.
    d.mass = 2500.0f - 1000.0f * control;
    // Acceleration on the flat, before drag, in m/s²; force follows the mass so the ratings read as
    // the player feels them.
    d.engineForce = d.mass * (2.2f + 4.2f * power);
    d.topSpeed = 24.0f + 14.0f * power;
    d.brakeForce = d.mass * (3.5f + 6.0f * brake);
    d.grip = 0.95f + 0.6f * control;
    d.maxSteerAngle = 28.0f + 8.0f * control;
    d.steerSpeed = 90.0f + 80.0f * control;
    d.rollInfluence = 0.12f - 0.08f * control;
    return d;
}

const std::vector<VehicleRatings>& garageRatings() {
    static const std::vector<VehicleRatings> ratings{{0.5f, 0.32f, 0.221f},
                                                     {0.9f, 0.42f, 0.81f},
                                                     {0.6f, 0.62f, 0.51f},
                                                     {0.7f, 0.5f, 0.81f},
                                                     {0.6f, 0.7f, 0.81f}};
    return ratings;
}

const std::vector<VehicleDef>& garageVehicles() {
    static const std::vector<VehicleDef> defs = [] {
        // Paired with the ratings by index, so each rating needs a name here.
        const char* names[] = {"Lincolin", "Navigator", "Land Rover", "Hummer", "Prado"};
        std::vector<VehicleDef> v;
        for (std::size_t i = 0; i < garageRatings().size(); ++i)
            v.push_back(vehicleFromRatings(names[i], garageRatings()[i]));
        // The big ones sit wider and taller.
        v[1].chassisSize = {2.0f, 1.0f, 4.9f};
        v[3].chassisSize = {2.2f, 1.0f, 4.7f};
        // Scaling keeps the sign of x, so both sides move outwards: 0.86 becomes 0.946.
        for (glm::vec3& w : v[3].wheelPositions)
            w.x *= 1.1f;
        return v;
    }();
    return defs;
}

} // namespace eng
