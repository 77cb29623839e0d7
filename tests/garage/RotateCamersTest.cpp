#include "garage/RotateCamers.h"
#include "platform/engine/Engine.h"
#include "platform/render/Camera.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

using namespace eng;

namespace {

constexpr float kDt = 0.02f;

// The garage camera orbiting a pivot at the origin.
struct Garage {
    Engine engine;
    Ref<RotateCamers> orbit;
    Ref<Camera> camera;

    Garage() {
        engine.addScene("Garage", [this](Scene& s) {
            auto& pivot = s.createObject("VehicleModels");
            auto& cam = s.createObject("Main Camera");
            cam.tag = "ViewCamera";
            cam.transform().setPosition({0, 2, -10});
            camera = cam.addComponent<Camera>();
            orbit = cam.addComponent<RotateCamers>();
            orbit->VehicleModels = pivot;
        });
        engine.loadSceneNow("Garage");
    }

    void touches(std::vector<Touch> t) { engine.input().setTouches(std::move(t)); }
    static Touch drag(float dx, TouchStage phase = TouchStage::Moving) {
        Touch t;
        t.phase = phase;
        t.movedBy = {dx, 0};
        return t;
    }
    // Degrees the camera turned about the vertical axis during one frame.
    float turnOfOneFrame() {
        const glm::quat before = camera->transform().rotation();
        engine.frame(kDt);
        const glm::quat d = camera->transform().rotation() * glm::inverse(before);
        return glm::degrees(2.0f * std::atan2(d.y, d.w));
    }
    float distanceToPivot() const {
        glm::vec3 p = camera->transform().position();
        return glm::length(glm::vec2(p.x, p.z));
    }
};

struct RotateCamersTest : ::testing::Test, Garage {};

} // namespace

TEST_F(RotateCamersTest, IdleViewDriftsUpToATenthOfADegreePerFrameAndZoomsOut) {
    camera->fieldOfView = 40.0f;
    const float first = turnOfOneFrame();
    // The first step is 0.1 * 3 * 0.02 = 0.006 degrees.
    EXPECT_NEAR(first, 0.1f * 3 * kDt, 1e-5f) << "eases up from standing still";
    EXPECT_NEAR(camera->fieldOfView, 40.0f + 20.0f * kDt, 1e-4f);
    engine.runFrames(600, kDt);
    EXPECT_NEAR(turnOfOneFrame(), 0.1f, 1e-3f);
    EXPECT_NEAR(camera->fieldOfView, 60.0f, 0.01f);
    EXPECT_NEAR(distanceToPivot(), 10.0f, 1e-3f) << "an orbit, not a drift away";
    EXPECT_NEAR(camera->transform().position().y, 2.0f, 1e-4f);
}

TEST(RotateCamers, DragSteersTowardsTheClampedSwipeSpeed) {
    struct Case {
        float dx;
        float aimed; // degrees per frame the drag aims at, with the default factor 5
    };
    // The aim is dx times 5, held within 10 either way: 1 gives 5, 2 gives 10, and 400 still gives
    // 10. The first frame covers 3 * 0.02 = 6% of it.
    for (Case c : {Case{1.0f, 5.0f}, Case{2.0f, 10.0f}, Case{400.0f, 10.0f}, Case{-400.0f, -10.0f}}) {
        Garage t;
        t.touches({Garage::drag(c.dx)});
        t.engine.frame(kDt);
        EXPECT_NEAR(t.orbit->orbitSpeed(), c.aimed * 3 * kDt, 1e-5f) << "dx " << c.dx;
        t.engine.runFrames(300, kDt);
        EXPECT_NEAR(t.orbit->orbitSpeed(), c.aimed, 1e-3f) << "dx " << c.dx;
        EXPECT_NEAR(t.turnOfOneFrame(), c.aimed, 1e-2f) << "dx " << c.dx;
    }
}

TEST_F(RotateCamersTest, ARestingFingerKeepsSpeedAndZoom) {
    touches({drag(2.0f)});
    engine.runFrames(20, kDt);
    const float speed = orbit->orbitSpeed();
    const float fov = camera->fieldOfView;
    for (TouchStage phase : {TouchStage::Down, TouchStage::Still, TouchStage::Up, TouchStage::Lost}) {
        touches({drag(2.0f, phase)});
        engine.runFrames(10, kDt);
        EXPECT_FLOAT_EQ(orbit->orbitSpeed(), speed) << int(phase);
        EXPECT_FLOAT_EQ(camera->fieldOfView, fov) << int(phase);
    }
}

TEST_F(RotateCamersTest, TwoFingersCountAsNoTouch) {
    Garage idle;
    // The idle garage is the control: both start with equal speed and zoom, and must stay equal
    // after the same frames.
    for (Garage* t : {static_cast<Garage*>(this), &idle}) {
        t->orbit->cameraRotateSpeed = 5.0f;
        t->camera->fieldOfView = 55.0f;
    }
    touches({drag(2.0f), drag(2.0f)});
    for (int i = 0; i < 30; ++i) {
        engine.frame(kDt);
        idle.engine.frame(kDt);
    }
    EXPECT_FLOAT_EQ(orbit->orbitSpeed(), idle.orbit->orbitSpeed());
    EXPECT_FLOAT_EQ(camera->fieldOfView, idle.camera->fieldOfView);
    EXPECT_GT(camera->fieldOfView, 55.0f) << "zooms out";
}

TEST(RotateCamers, DragBringsTheZoomIntoRangeThenEasesTowardsFifty) {
    struct Case {
        float before, afterFirstFrame;
    };
    // The zoom is first brought into 50 to 60, then closes the gap to 50 at a rate of 1 per
    // second: 70 becomes 60 and then 59.8, 55 becomes 54.9, and 40 lands on 50 at once.
    for (Case c : {Case{70.0f, 60.0f - 10.0f * kDt}, Case{40.0f, 50.0f}, Case{55.0f, 55.0f - 5.0f * kDt}}) {
        Garage t;
        t.camera->fieldOfView = c.before;
        t.touches({Garage::drag(1.0f)});
        t.engine.frame(kDt);
        EXPECT_NEAR(t.camera->fieldOfView, c.afterFirstFrame, 1e-4f) << "from " << c.before;
        t.engine.runFrames(1000, kDt);
        EXPECT_NEAR(t.camera->fieldOfView, 50.0f, 0.01f) << "from " << c.before;
    }
}
