#include "content/VehicleMud.h"
#include "content/WheelSpray.h"
#include "platform/engine/Engine.h"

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
