#pragma once
#include "platform/vehicle/VehicleDef.h"

#include <glm/glm.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The vehicles: names, ratings, prices, looks and how each drives. The garage lists them in
// this order (its saved index, "CurrentVehicle", counts in it); the showroom has an order of its own.
namespace data {

// The garage's ratings of a vehicle, each 0..1: the bars it shows, and what its tuning follows.
struct VehicleRatings {
    float power;
    float control;
    float brake;
};

// How a vehicle looks: its colours and the measures of its model.
struct VehicleLook {
    glm::vec4 paint;
    glm::vec3 body;   // width, height, length of the lower body
    glm::vec3 cabin;  // of the cabin on top
    float cabinShift; // cabin offset towards the back
    float wheelRadius;
    float track;     // wheel centres apart, left to right
    float wheelbase; // front to rear axle
    glm::vec4 glass{0.25f, 0.35f, 0.45f, 1};
    glm::vec4 tyre{0.06f, 0.06f, 0.06f, 1};
    int bodyType = 0; // which body the model builders make: 1-5 (content/VehicleBody.h)
    // The livery over the paint: stripes and the badge in this colour, the number on the doors.
    glm::vec4 stripe{0.95f, 0.95f, 0.95f, 1};
    int number = 0;
};

struct Vehicle {
    const char* garageName;   // shown in the garage; its "Vehicles/" template
    const char* showroomName; // its "PlayerVehicles/" template in the showroom
    int showroomIndex;        // its place in the showroom's order
    VehicleRatings ratings;
    int garagePrice;   // coins, in the garage
    int showroomPrice; // coins, in the showroom
    VehicleLook look;
    // The physical build the tuning starts from: the chassis box, and how far apart the wheels sit
    // left to right (a factor on the standard positions).
    glm::vec3 chassisSize = eng::VehicleDef{}.chassisSize;
    float wheelSpread = 1.0f;
    eng::VehicleDef tuning{}; // how it drives: from the ratings and the build above
};

// In the garage's order.
std::span<const Vehicle> vehicles();
int vehicleCount();
// Vehicle `garageIndex`, clamped into the list.
const Vehicle& vehicle(int garageIndex);
// The vehicle at `showroomIndex` in the showroom's order, clamped into the list.
const Vehicle& showroomVehicle(int showroomIndex);

// The tuning and the ratings, in the garage's order.
const std::vector<eng::VehicleDef>& garageVehicles();
const std::vector<VehicleRatings>& garageRatings();
// Prices in each screen's own order.
std::vector<int> garagePrices();
std::vector<int> showroomPrices();
std::vector<std::string_view> showroomNames();

// A definition whose mass, engine force, brakes and grip follow the ratings: more power is more
// acceleration, more control is more grip (and a lighter, quicker-steering body), more brake is a
// shorter stop.
eng::VehicleDef vehicleFromRatings(std::string name, VehicleRatings ratings);

} // namespace data
