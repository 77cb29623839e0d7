#include "content/VehicleMud.h"
#include "../play/TestScenes.h"
#include "content/FordWater.h"
#include "content/WheelSpray.h"
#include "platform/engine/Engine.h"
#include "platform/vehicle/VehicleController.h"

#include <gtest/gtest.h>

using namespace eng;

namespace {

// A vehicle with one wheel under it, on ground that is mud west of x = 0 and road east of it.
struct MudDrive {
    Engine engine;
    MaterialPtr paint = std::make_shared<Material>();
    SceneObject& car = engine.activeScene().createObject("Car");
    content::VehicleMud& mud = car.addComponent<content::VehicleMud>();

    MudDrive() {
        mud.wheels.push_back(&engine.activeScene().createObject("Wheel", &car));
        mud.soiled.push_back(paint);
        mud.mudPerMetre = [](glm::vec3 p) { return p.x < 0.0f ? 0.02f : 0.0f; };
        car.transform().setPosition({-200, 0, 0});
        engine.frame(1.0f / 60.0f);
    }
    // Drives `metres` along +x a metre a frame.
    void drive(float metres) {
        for (float d = 0; d < metres; d += 1.0f) {
            car.transform().setPosition(car.transform().position() + glm::vec3(1, 0, 0));
            engine.frame(1.0f / 60.0f);
        }
    }
};

} // namespace

TEST(VehicleMud, BuildsUpOnMudAndFallsOffSlowlyOnTheRoad) {
    MudDrive m;
    m.drive(25.0f);
    EXPECT_NEAR(m.mud.amount(), 0.5f, 0.03f) << "half covered after 25 m of mud";
    EXPECT_FLOAT_EQ(m.paint->mud, m.mud.amount()) << "the paint shows it";
    m.drive(100.0f);
    EXPECT_FLOAT_EQ(m.mud.amount(), 1.0f) << "no more than covered";
    // From x = -75 on through the mud and 100 m onto the road.
    m.drive(75.0f + 100.0f);
    EXPECT_NEAR(m.mud.amount(), 1.0f - 100.0f * m.mud.cleanPerMetre, 0.03f) << "a little falls off";
    EXPECT_GT(m.paint->mud, 0.5f);
}

TEST(VehicleMud, AJumpToAnotherPlaceIsNoDriveThroughTheMud) {
    MudDrive m;
    m.car.transform().setPosition({-100, 0, 0}); // 100 m at once: a reset to a checkpoint
    m.engine.frame(1.0f / 60.0f);
    EXPECT_EQ(m.mud.amount(), 0.0f);
    EXPECT_EQ(m.paint->mud, 0.0f);
}

// A ford: the vehicle drives through water, as the ford calls it every frame, and comes out clean;
// the mud then builds up again on the mud beyond.
TEST(VehicleMud, DrivingThroughWaterWashesItOff) {
    MudDrive m;
    m.drive(60.0f); // covered
    ASSERT_FLOAT_EQ(m.mud.amount(), 1.0f);
    for (int i = 0; i < 6; ++i) {
        content::wadeThrough(m.car);
        m.drive(1.0f);
    }
    EXPECT_NEAR(m.mud.amount(), 1.0f - 6.0f * (m.mud.washPerMetre + m.mud.washPerSecond / 60.0f), 0.03f)
        << "washed even on the mud, while in the water";
    for (int i = 0; i < 20; ++i) {
        content::wadeThrough(m.car);
        m.drive(1.0f);
    }
    EXPECT_EQ(m.mud.amount(), 0.0f) << "clean after 26 m of water";
    EXPECT_EQ(m.paint->mud, 0.0f);
    // Out of the water, past its few frames, the mud takes again.
    m.drive(30.0f);
    EXPECT_GT(m.mud.amount(), 0.3f);
}

// The real car on a level with fords, muddy from the approach, driven on its own wheels through the
// first ford: it comes out cleaner and throws spray on the way. With the ford's water taken away
// the mud of its bed only keeps it as muddy.
TEST(VehicleMud, ADriveThroughALevelsFordWashesTheCarCleaner) {
    for (bool water : {true, false}) {
        SCOPED_TRACE(water ? "the ford" : "its bed without the water");
        testscenes::resetStatics();
        Engine engine;
        testscenes::startLevel(engine, 10);
        engine.runFrames(1, 1.0f / 60.0f);
        SceneObject* fordObject = engine.findObject("Ford 0");
        ASSERT_NE(fordObject, nullptr);
        auto* ford = fordObject->getComponent<content::FordWater>();
        ASSERT_NE(ford, nullptr);
        ford->setEnabled(water);
        auto* car = engine.first<VehicleController>();
        ASSERT_NE(car, nullptr);
        auto* mud = car->object().getComponent<content::VehicleMud>();
        auto* spray = car->object().getComponent<content::WheelSpray>();
        ASSERT_TRUE(mud && spray);
        // Where along the ford a point is: negative before it.
        const glm::vec3 centre = fordObject->transform().position();
        const glm::vec3 along = fordObject->transform().forward();
        auto past = [&](glm::vec3 p) { return glm::dot(p - centre, along); };
        // Soaked on the way in, the scene's own ground from the ford's edge on.
        auto ground = mud->mudPerMetre;
        mud->mudPerMetre = [&, ground](glm::vec3 p) {
            return past(p) < -ford->halfLength - 4.0f ? 1.0f : ground(p);
        };
        car->placeAt(centre - along * (ford->halfLength + 22.0f) + glm::vec3(0, 1.0f, 0),
                     fordObject->transform().rotation());
        engine.runFrames(4 * 60, 1.0f / 60.0f); // the countdown holds it on its brakes
        engine.input().vehicle().throttle = 0.6f;
        float before = -1.0f;
        bool sprayed = false;
        for (int i = 0; i < 30 * 60 && past(car->transform().position()) < ford->halfLength + 8.0f; ++i) {
            engine.frame(1.0f / 60.0f);
            if (before < 0.0f && past(car->transform().position()) > -ford->halfLength - 3.0f)
                before = mud->amount();
            sprayed = sprayed || spray->wading();
        }
        ASSERT_GT(past(car->transform().position()), ford->halfLength + 8.0f) << "drove through";
        EXPECT_FLOAT_EQ(before, 1.0f) << "muddy when it reached the water";
        if (water) {
            EXPECT_LT(mud->amount(), 0.5f);
            EXPECT_TRUE(sprayed);
        } else {
            EXPECT_GT(mud->amount(), 0.95f);
            EXPECT_FALSE(sprayed);
        }
        testscenes::resetStatics();
    }
}
