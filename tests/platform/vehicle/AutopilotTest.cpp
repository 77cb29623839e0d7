#include "platform/vehicle/Autopilot.h"
#include "VehicleTestScene.h"
#include "platform/vehicle/WaypointContainer.h"

using namespace eng;
using namespace vehicle_test;

namespace {

using AutopilotTest = VehicleScene;

// Ten waypoints round a wobbly loop over the hills, as objects of a route container.
void loopRoute(Scene& s, const HeightfieldCollider& ground) {
    auto& route = s.createObject("Route").addComponent<WaypointContainer>();
    for (int i = 0; i < 10; ++i) {
        float a = float(i) / 10.0f * 6.2831853f;
        float r = 62.0f + 10.0f * std::sin(3.0f * a);
        auto& w = s.createObject("Waypoint" + std::to_string(i), &route.object());
        float x = r * std::sin(a), z = r * std::cos(a);
        w.transform().setPosition({x, *ground.heightAt(x, z), z});
        route.waypoints.emplace_back(&w);
    }
}

} // namespace

TEST_F(AutopilotTest, DrivesAClosedLoopOverHillsToItsGoal) {
    for (int vehicle : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(garageVehicles()[vehicle].name);
        Engine e;
        e.addScene("Loop", [&](Scene& s) {
            auto& ground = hills(s);
            loopRoute(s, ground);
            // On waypoint 0, facing waypoint 1 roughly.
            glm::vec3 start = {0, hillHeight(0, 62), 62};
            vehicleAt(s, vehicle, start, 90.0f).addComponent<Autopilot>();
        });
        e.loadSceneNow("Loop");
        auto& route = *e.first<WaypointContainer>();
        auto& pilot = *e.first<Autopilot>();
        auto& car = *e.first<VehicleController>();
        std::vector<glm::vec3> points = route.positions();
        glm::vec3 goal = points.front();
        pilot.setRoute(std::vector<glm::vec3>(points.begin() + 1, points.end()), goal);

        float lowestUp = 1.0f, fastest = 0.0f;
        int steps = 0;
        for (; steps < 120 * 50 && !(pilot.reachedGoal() && car.speed() < 0.2f); ++steps) {
            e.runFrames(1, kStep);
            lowestUp = std::min(lowestUp, car.transform().up().y);
            fastest = std::max(fastest, car.speed());
        }
        ASSERT_TRUE(pilot.reachedGoal())
            << "at " << pilot.progress() << " of " << pilot.routeLength() << " m";
        EXPECT_LT(glm::distance(car.transform().position(), goal), pilot.goalRadius + 1.5f);
        EXPECT_LT(car.speed(), 0.2f) << "stops at the goal";
        EXPECT_GT(pilot.progress(), pilot.routeLength() - 2.0f * pilot.goalRadius);
        EXPECT_EQ(pilot.resets(), 0) << "never needed putting back upright";
        EXPECT_GT(lowestUp, 0.8f) << "kept its wheels down";
        EXPECT_GT(fastest, 10.0f) << "drove, not crawled";
        EXPECT_LT(steps * kStep, 70.0f) << "about 400 m at a fair pace";
        // And it stays stopped.
        glm::vec3 at = car.transform().position();
        e.runFrames(100, kStep);
        EXPECT_LT(glm::distance(car.transform().position(), at), 0.05f);
    }
}

TEST_F(AutopilotTest, BacksOffAWallToTurnAround) {
    build([](Scene& s) {
        flatGround(s);
        auto& wall = s.createObject("Wall");
        wall.transform().setPosition({0, 1.5f, 3.4f});
        wall.addComponent<BoxCollider>().size = {30, 3, 1};
        vehicleAt(s, 2, {0, 0, 0}).addComponent<Autopilot>(); // nose to the wall
    });
    auto& pilot = *engine.first<Autopilot>();
    pilot.setRoute({{0, 0, -40}}, {0, 0, -60}); // straight behind it
    for (int i = 0; i < 60 * 50 && !pilot.reachedGoal(); ++i)
        steps(1);
    EXPECT_TRUE(pilot.reachedGoal());
    EXPECT_GE(pilot.recoveries(), 1);
    EXPECT_EQ(pilot.resets(), 0);
}

TEST_F(AutopilotTest, PutsAnOverturnedVehicleBackOnItsRoute) {
    build([](Scene& s) {
        flatGround(s);
        auto& v = vehicleAt(s, 0, {0, 1.5f, 0});
        v.transform().setRotation(glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 0, 1))); // on its roof
        v.addComponent<Autopilot>();
    });
    auto& pilot = *engine.first<Autopilot>();
    pilot.setRoute({{0, 0, 30}}, {0, 0, 50});
    seconds(4);
    EXPECT_EQ(pilot.resets(), 1);
    EXPECT_TRUE(engine.log().containsSubstring("Autopilot: put 'Burrow' back upright on its route"));
    seconds(25);
    EXPECT_TRUE(pilot.reachedGoal());
    EXPECT_GT(car().transform().up().y, 0.95f);
}

TEST_F(AutopilotTest, PausedVehicleStaysFrozenUnderTheAutopilot) {
    build([](Scene& s) {
        flatGround(s);
        vehicleAt(s, 0, {0, 0, 0}).addComponent<Autopilot>();
    });
    auto& pilot = *engine.first<Autopilot>();
    pilot.setRoute({{0, 0, 100}}, {0, 0, 200});
    seconds(3);
    car().body()->setKinematic(true);
    glm::vec3 at = car().transform().position();
    seconds(5);
    EXPECT_EQ(car().transform().position(), at);
    EXPECT_EQ(pilot.recoveries(), 0) << "a paused vehicle is not stuck";
    car().body()->setKinematic(false);
    seconds(2);
    EXPECT_GT(car().speed(), 3.0f);
    // Switched off, it hands the vehicle back to the player, who brakes.
    pilot.setEnabled(false);
    axes().brake = 1.0f;
    seconds(3);
    EXPECT_LT(car().speed(), 0.1f);
}
