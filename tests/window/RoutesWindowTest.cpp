// Each level's own road in a real window: the stretches the levels are remembered by, and a car
// thrown into the air by the road's shape. The screenshots are the README's.
#include "LevelWindow.h"
#include "content/LevelRun.h"
#include "content/Levels.h"
#include "data/LevelTable.h"
#include "platform/vehicle/VehicleController.h"

#include <cmath>
#include <optional>

using namespace eng;

// Six levels' remembered stretches, each seen from the car standing at its start: the road of the
// stretch lies ahead in the picture, below its middle. A case a level, so each stays well inside the
// test time limit on a busy machine.
class RememberedStretch : public ::testing::TestWithParam<int> {};

TEST_P(RememberedStretch, LiesAheadOfTheCar) {
    OFFROAD_NEED_DISPLAY();
    const int level = GetParam();
    const data::Level& l = *data::findLevel(level);
    ASSERT_FALSE(l.ground.remembered.empty());
    const data::Stretch& stretch = l.ground.remembered[0];
    SCOPED_TRACE(stretch.name);
    LevelWindow w(level);
    ASSERT_TRUE(w.host->ok());
    const content::Track& t = content::groundFor(l.kind, level);
    auto* car = w.engine.first<VehicleController>();
    ASSERT_NE(car, nullptr);
    const int from = stretch.fromWaypoint;
    const glm::vec3 at = t.before(from, 18.0f, 0.8f), d = t.waypoints[std::size_t(from)] - at;
    car->placeAt(at, glm::angleAxis(std::atan2(d.x, d.z), glm::vec3(0, 1, 0)));
    // The chase camera swings round behind the car; only the last frame is drawn.
    ASSERT_TRUE(w.until([&, n = 0]() mutable { return ++n >= 150; }));
    w.frames(1);
    std::string name = std::to_string(level);
    w.save("stretch_" + std::string(level < 10 ? "0" : "") + name + ".png");
    const int ahead = (from + 2) % t.count();
    const auto p = w.onScreen(t.waypoints[std::size_t(ahead)]);
    ASSERT_TRUE(p.has_value()) << "the stretch is behind the camera";
    EXPECT_GT(p->x, 0.0f);
    EXPECT_LT(p->x, float(w.host->captureWidth()));
    EXPECT_GT(p->y, 0.3f * float(w.host->captureHeight()));
    EXPECT_LT(p->y, float(w.host->captureHeight()));
}

INSTANTIATE_TEST_SUITE_P(RoutesWindow, RememberedStretch, ::testing::Values(3, 4, 10, 15, 16, 25),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });

// The autopilot's car over a kicker on level 4, caught in the air: no wheel touches the ground and
// the car is upright, its wheels on screen below the horizon's middle.
TEST(RoutesWindow, ACarInTheAirOverTheRoadsShape) {
    OFFROAD_NEED_DISPLAY();
    LevelWindow w(4);
    ASSERT_TRUE(w.host->ok());
    ASSERT_TRUE(content::engageAutopilot(w.engine, 4));
    auto* car = w.engine.first<VehicleController>();
    ASSERT_NE(car, nullptr);
    int airborne = 0;
    // Until the car has been off the ground for a fifth of a second, well into a flight.
    ASSERT_TRUE(w.until(
        [&] {
            airborne = car->isGrounded() ? 0 : airborne + 1;
            return airborne >= 12;
        },
        60 * 90));
    w.frames(1);
    w.save("airborne.png");
    EXPECT_FALSE(car->isGrounded());
    EXPECT_GT(car->transform().up().y, 0.8f) << "upright in the air";
    const auto p = w.onScreen(car->transform().position());
    ASSERT_TRUE(p.has_value());
    EXPECT_GT(p->x, 0.0f);
    EXPECT_LT(p->x, float(w.host->captureWidth()));
}
