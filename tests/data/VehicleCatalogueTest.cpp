#include "data/VehicleCatalogue.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

using namespace data;

// The showroom lists are filled by each vehicle's showroom place: a repeated or missing place would
// leave a hole (an empty name, a free car) in them.
TEST(VehicleCatalogue, ShowroomPlacesAreEachUsedOnce) {
    std::set<int> places;
    for (const Vehicle& v : vehicles()) {
        EXPECT_GE(v.showroomIndex, 0) << v.garageName;
        EXPECT_LT(v.showroomIndex, vehicleCount()) << v.garageName;
        EXPECT_TRUE(places.insert(v.showroomIndex).second) << v.garageName;
    }
    for (int k = 0; k < vehicleCount(); ++k)
        EXPECT_EQ(showroomVehicle(k).showroomIndex, k);
    for (std::string_view name : showroomNames())
        EXPECT_FALSE(name.empty());
}

// Templates are registered by name, so two vehicles of one name would be one template.
TEST(VehicleCatalogue, NamesAreUniqueOnEachScreenAndTheTuningCarriesTheGarageName) {
    std::set<std::string> garage, showroom;
    for (const Vehicle& v : vehicles()) {
        EXPECT_TRUE(garage.insert(v.garageName).second) << v.garageName;
        EXPECT_TRUE(showroom.insert(v.showroomName).second) << v.showroomName;
        EXPECT_EQ(v.tuning.name, v.garageName);
    }
    EXPECT_EQ(garagePrices().size(), std::size_t(vehicleCount()));
    EXPECT_EQ(showroomPrices().size(), std::size_t(vehicleCount()));
}

// Out-of-range indices (stale saves) read as the nearest vehicle rather than past the list.
TEST(VehicleCatalogue, IndicesAreClampedIntoTheList) {
    EXPECT_EQ(&vehicle(-3), &vehicles().front());
    EXPECT_EQ(&vehicle(vehicleCount() + 4), &vehicles().back());
    EXPECT_EQ(showroomVehicle(99).showroomIndex, vehicleCount() - 1);
}

// The five vehicles go by names of the game's own, in their order, with their ratings, prices and
// showroom places as before.
TEST(VehicleCatalogue, TheVehiclesGoByTheGamesOwnNames) {
    struct Row {
        const char* name;
        int garagePrice, showroomPrice, showroomIndex;
        float power;
    };
    const Row rows[] = {{"Burrow", 0, 0, 0, 0.5f},
                        {"Furrow", 1000, 1200, 2, 0.9f},
                        {"Cairn", 2000, 600, 1, 0.6f},
                        {"Dunehopper", 3500, 2000, 3, 0.7f},
                        {"Highmoor", 5000, 3000, 4, 0.6f}};
    ASSERT_GE(vehicleCount(), 5);
    for (int i = 0; i < 5; ++i) {
        const Vehicle& v = vehicle(i);
        const Row& r = rows[i];
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(v.garageName, r.name);
        EXPECT_STREQ(v.showroomName, r.name);
        EXPECT_EQ(v.garagePrice, r.garagePrice);
        EXPECT_EQ(v.showroomPrice, r.showroomPrice);
        EXPECT_EQ(v.showroomIndex, r.showroomIndex);
        EXPECT_FLOAT_EQ(v.ratings.power, r.power);
    }
}
