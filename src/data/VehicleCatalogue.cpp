#include "data/VehicleCatalogue.h"

#include <algorithm>

namespace data {

eng::VehicleDef vehicleFromRatings(std::string name, VehicleRatings r) {
    auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    float power = unit(r.power), control = unit(r.control), brake = unit(r.brake);
    eng::VehicleDef d;
    d.name = std::move(name);
    d.mass = 2500.0f - 1000.0f * control;
    // Acceleration on the flat, before drag, in m/s²; force follows the mass so the ratings read as
    // the player feels them. Past a third of its top speed the engine pulls with its power.
    d.engineForce = d.mass * (2.8f + 4.4f * power);
    d.topSpeed = 24.0f + 14.0f * power;
    d.powerSpeed = 0.34f * d.topSpeed;
    // Brakes of 0.8 g to 1.1 g: the best lock the rear on the road, every one stops short.
    d.brakeForce = d.mass * 9.81f * (0.80f + 0.36f * brake);
    d.grip = 1.02f + 0.36f * control;
    d.maxSteerAngle = 28.0f + 8.0f * control;
    d.steerSpeed = 90.0f + 80.0f * control;
    d.rollInfluence = 0.35f - 0.15f * control;
    // The surer-footed hold back a little harder off the throttle, so a lift-off in a bend still steps
    // their tail out past the peak of its grip.
    d.engineBraking = 0.2f + 0.09f * control;
    return d;
}

namespace {

// A look with the body its model builders make (content/VehicleBody.h) and its livery.
VehicleLook withBody(VehicleLook look, int bodyType, glm::vec4 stripe, int number) {
    look.bodyType = bodyType;
    look.stripe = stripe;
    look.number = number;
    return look;
}

std::vector<Vehicle> makeCatalogue() {
    // The rating bars are for show and match the feel of each vehicle's handling. The big ones sit
    // wider and taller. Bodies: a compact off-roader, a pickup, a classic boxy four-by-four, a
    // long-travel desert truck and a large SUV.
    std::vector<Vehicle> v{
        {.garageName = "Burrow",
         .showroomName = "Burrow",
         .showroomIndex = 0,
         .ratings = {0.5f, 0.32f, 0.221f},
         .garagePrice = 0,
         .showroomPrice = 0,
         .look = withBody(
             {{0.12f, 0.12f, 0.14f, 1}, {1.9f, 0.8f, 4.6f}, {1.7f, 0.7f, 2.4f}, 0.2f, 0.38f, 1.6f, 2.9f}, 1,
             {0.95f, 0.48f, 0.05f, 1}, 12)},
        {.garageName = "Furrow",
         .showroomName = "Furrow",
         .showroomIndex = 2,
         .ratings = {0.9f, 0.42f, 0.81f},
         .garagePrice = 1000,
         .showroomPrice = 1200,
         .look = withBody(
             {{0.7f, 0.72f, 0.75f, 1}, {2.0f, 0.9f, 4.9f}, {1.8f, 0.8f, 2.9f}, 0.3f, 0.40f, 1.7f, 3.0f}, 2,
             {0.08f, 0.3f, 0.85f, 1}, 27),
         .chassisSize = {2.0f, 1.0f, 4.9f}},
        {.garageName = "Cairn",
         .showroomName = "Cairn",
         .showroomIndex = 1,
         .ratings = {0.6f, 0.62f, 0.51f},
         .garagePrice = 2000,
         .showroomPrice = 600,
         .look = withBody(
             {{0.15f, 0.35f, 0.2f, 1}, {1.9f, 0.9f, 4.4f}, {1.8f, 0.85f, 2.6f}, 0.1f, 0.42f, 1.6f, 2.7f}, 4,
             {0.95f, 0.85f, 0.35f, 1}, 4)},
        {.garageName = "Dunehopper",
         .showroomName = "Dunehopper",
         .showroomIndex = 3,
         .ratings = {0.7f, 0.5f, 0.81f},
         .garagePrice = 3500,
         .showroomPrice = 2000,
         .look = withBody(
             {{0.55f, 0.5f, 0.32f, 1}, {2.2f, 0.9f, 4.7f}, {2.0f, 0.75f, 2.4f}, 0.2f, 0.46f, 1.8f, 3.1f}, 5,
             {0.05f, 0.5f, 0.52f, 1}, 51),
         .chassisSize = {2.2f, 1.0f, 4.7f},
         .wheelSpread = 1.1f},
        {.garageName = "Highmoor",
         .showroomName = "Highmoor",
         .showroomIndex = 4,
         .ratings = {0.6f, 0.7f, 0.81f},
         .garagePrice = 5000,
         .showroomPrice = 3000,
         .look = withBody(
             {{0.75f, 0.1f, 0.08f, 1}, {1.9f, 0.85f, 4.6f}, {1.75f, 0.8f, 2.6f}, 0.25f, 0.40f, 1.6f, 2.8f}, 3,
             {0.96f, 0.96f, 0.94f, 1}, 8)},
    };
#ifdef OFFROAD_GROWN_CONTENT
    // A test build's vehicle past the shipped ones: every count that follows the catalogue must follow it.
    v.push_back({.garageName = "Tarn",
                 .showroomName = "Tarn",
                 .showroomIndex = 5,
                 .ratings = {0.8f, 0.55f, 0.65f},
                 .garagePrice = 7000,
                 .showroomPrice = 4000,
                 .look = withBody(
                     {{0.2f, 0.3f, 0.6f, 1}, {2.0f, 0.9f, 4.8f}, {1.8f, 0.8f, 2.5f}, 0.2f, 0.42f, 1.7f, 3.0f},
                     2, {0.95f, 0.8f, 0.1f, 1}, 6)});
#endif
    for (Vehicle& x : v) {
        x.tuning = vehicleFromRatings(x.garageName, x.ratings);
        x.tuning.chassisSize = x.chassisSize;
        for (glm::vec3& w : x.tuning.wheelPositions)
            w.x *= x.wheelSpread;
    }
    return v;
}

const std::vector<Vehicle>& catalogue() {
    static const std::vector<Vehicle> v = makeCatalogue();
    return v;
}

// Places each field in the slot named by showroomIndex: the prices come out as 0, 600, 1200, 2000,
// 3000. An index outside the list would write past the end of out.
template <class T, class F> std::vector<T> inShowroomOrder(F field) {
    std::vector<T> out(catalogue().size());
    for (const Vehicle& v : catalogue())
        out[std::size_t(v.showroomIndex)] = field(v);
    return out;
}

} // namespace

std::span<const Vehicle> vehicles() {
    return catalogue();
}

int vehicleCount() {
    return int(catalogue().size());
}

// -1 gives the first vehicle and 99 the last. The clamp needs a list that is not empty.
const Vehicle& vehicle(int garageIndex) {
    return catalogue()[std::size_t(std::clamp(garageIndex, 0, int(catalogue().size()) - 1))];
}

// Searches by field, so index 1 finds "Land Rover", third in the garage.
const Vehicle& showroomVehicle(int showroomIndex) {
    const int i = std::clamp(showroomIndex, 0, int(catalogue().size()) - 1);
    for (const Vehicle& v : catalogue())
        if (v.showroomIndex == i) return v;
    return catalogue().front();
}

const std::vector<eng::VehicleDef>& garageVehicles() {
    static const std::vector<eng::VehicleDef> defs = [] {
        std::vector<eng::VehicleDef> out;
        for (const Vehicle& v : catalogue())
            out.push_back(v.tuning);
        return out;
    }();
    return defs;
}

const std::vector<VehicleRatings>& garageRatings() {
    static const std::vector<VehicleRatings> ratings = [] {
        std::vector<VehicleRatings> out;
        for (const Vehicle& v : catalogue())
            out.push_back(v.ratings);
        return out;
    }();
    return ratings;
}

std::vector<int> garagePrices() {
    std::vector<int> out;
    for (const Vehicle& v : catalogue())
        out.push_back(v.garagePrice);
    return out;
}

std::vector<int> showroomPrices() {
    return inShowroomOrder<int>([](const Vehicle& v) { return v.showroomPrice; });
}

// The views refer to string literals and so outlive the returned vector.
std::vector<std::string_view> showroomNames() {
    return inShowroomOrder<std::string_view>(
        [](const Vehicle& v) { return std::string_view(v.showroomName); });
}

} // namespace data
