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
        // Steps of 36 degrees, measured from +Z towards +X. Waypoint 0 lies at (0, 62); for
        // waypoint 1, a is 0.628, r about 71.5, and the point about (42, 58).
        float a = float(i) / 10.0f * 6.2831853f;
        float r = 62.0f + 10.0f * std::sin(3.0f * a);
        auto& w = s.createObject("Waypoint" + std::to_string(i), &route.object());
        float x = r * std::sin(a), z = r * std::cos(a);
        // The height is dereferenced unchecked, so each point must lie over the terrain. With r at
        // most 72 the loop stays inside the hills' 128 m half width.
        w.transform().setPosition({x, *ground.heightAt(x, z), z});
        route.waypoints.emplace_back(&w);
    }
}

// Furrow, the fastest, with an autopilot on open flat ground, facing +z.
void onFlatGround(Engine& e) {
    e.addScene("Road", [](Scene& s) {
        flatGround(s);
        vehicleAt(s, 1, {0, 0, 0}).addComponent<Autopilot>();
    });
    e.loadSceneNow("Road");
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

// The ground it is told of along a straight road: it takes a crest no faster than lets the ground
// fall away from the wheels by its crest lift, and keeps its pace on the flat and through a dip.
TEST_F(AutopilotTest, SlowsForACrestItReadsInTheGroundAhead) {
    struct Case {
        const char* what;
        float rise; // m at z = 300 (negative: a dip)
        bool slows;
    };
    constexpr float kRise = 6.0f, kWidth = 16.0f; // m: the bump's height and spread
    const Case cases[] = {{"flat", 0.0f, false}, {"a crest", kRise, true}, {"a dip", -kRise, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Engine e;
        onFlatGround(e);
        auto& pilot = *e.first<Autopilot>();
        auto& car = *e.first<VehicleController>();
        pilot.cruiseSpeed = 25.0f;
        pilot.braking = 6.0f;
        pilot.steepGrade = 10.0f; // grades aside: only the ground's curve counts here
        const float rise = k.rise;
        pilot.groundHeight = [rise](float, float z) {
            const float u = (z - 300.0f) / kWidth;
            return rise * std::exp(-u * u);
        };
        pilot.setRoute({{0, 0, 600}}, {0, 0, 650});
        float atTop = -1.0f, before = 0.0f;
        for (int i = 0; i < 60 * 50 && atTop < 0.0f; ++i) {
            e.runFrames(1, kStep);
            const float z = car.transform().position().z;
            if (z > 200.0f && z < 230.0f) before = std::max(before, car.speed());
            if (z >= 300.0f) atTop = car.speed();
        }
        ASSERT_GE(atTop, 0.0f) << "never got there";
        EXPECT_GT(before, 23.5f) << "at its pace before it";
        // The crest's curve at its top is 2 * rise / width²; the lift allowed over it sets the speed.
        const float allowed = std::sqrt(pilot.crestLift * 9.81f * kWidth * kWidth / (2.0f * kRise));
        if (k.slows) {
            EXPECT_LT(atTop, allowed + 1.5f);
            EXPECT_LT(atTop, before - 2.0f);
        } else {
            EXPECT_GT(atTop, 23.5f);
        }
    }
}

// Yawed hard at speed, as a bump or a lift-off might, it catches the slide and carries on along the
// road; moved well off the road at speed, it drives back onto it no faster than rough ground allows.
TEST_F(AutopilotTest, CatchesASlideAndSlowsOffTheRoad) {
    struct Case {
        const char* what;
        float yawRate; // rad/s given at speed
        float side;    // m it is moved off the road at speed
    };
    const Case cases[] = {
        {"a kick to the left", 2.0f, 0.0f},
        {"a kick to the right", -2.0f, 0.0f},
        {"off the road", 0.0f, 40.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Engine e;
        onFlatGround(e);
        auto& pilot = *e.first<Autopilot>();
        auto& car = *e.first<VehicleController>();
        pilot.cruiseSpeed = 22.0f;
        pilot.setRoute({{0, 0, 900}}, {0, 0, 950});
        for (int i = 0; i < 40 * 50 && car.transform().position().z < 150.0f; ++i)
            e.runFrames(1, kStep);
        ASSERT_GT(car.speed(), 18.0f) << "up to speed first";
        if (k.side > 0.0f) {
            const float z = car.transform().position().z;
            car.placeAt({k.side, 1.0f, z}, glm::quat(1, 0, 0, 0));
            car.body()->setVelocity({0, 0, 20.0f});
        } else {
            car.body()->setAngularVelocity({0, k.yawRate, 0});
        }
        float lowestUp = 1.0f, widest = 0.0f, fastestOff = 0.0f;
        const int total = 12 * 50;
        for (int i = 0; i < total; ++i) {
            e.runFrames(1, kStep);
            const glm::vec3 at = car.transform().position();
            lowestUp = std::min(lowestUp, car.transform().up().y);
            if (i > 2 * 50 && std::abs(at.x) > pilot.roadHalfWidth)
                fastestOff = std::max(fastestOff, car.speed());
            if (i > total - 3 * 50) widest = std::max(widest, std::abs(at.x));
        }
        EXPECT_GT(lowestUp, 0.8f) << "kept its wheels down";
        EXPECT_EQ(pilot.resets(), 0);
        EXPECT_LT(widest, 3.0f) << "back on the road's line";
        EXPECT_GT(car.transform().forward().z, 0.98f) << "pointing down the road again";
        EXPECT_GT(car.speed(), 15.0f) << "and on its way";
        EXPECT_LT(fastestOff, 12.0f + 1.5f) << "slow while off the road";
    }
}
