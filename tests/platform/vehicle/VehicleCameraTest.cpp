#include "platform/vehicle/VehicleCamera.h"
#include "VehicleTestScene.h"
#include "platform/render/Camera.h"
#include "platform/vehicle/Angles.h"
#include "platform/vehicle/Autopilot.h"

#include <cmath>

using namespace eng;
using namespace vehicle_test;

namespace {

using VehicleCameraTest = VehicleScene;

VehicleCamera& chaseCamera(Scene& s) {
    auto& cam = s.createObject("Main Camera");
    cam.tag = "ViewCamera";
    cam.addComponent<Camera>();
    return cam.addComponent<VehicleCamera>();
}

// The camera must see the point it aims at: nothing solid between them.
void expectClearView(Engine& e, const VehicleCamera& cam, const std::string& when) {
    SceneObject* t = cam.target();
    // A fatal assertion leaves only this helper, not the test that called it; it is here to stop
    // the null target being used below.
    ASSERT_NE(t, nullptr);
    glm::vec3 aim = t->transform().position() + glm::vec3(0, cam.lookHeight, 0);
    glm::vec3 at = cam.transform().position();
    // The ray starts at the vehicle, so the target's own body is passed along to keep it from
    // counting as the obstacle.
    auto hit = e.physics().raycast(aim, at, kAllLayers, TriggerQuery::Ignore, t->getComponent<Rigidbody>());
    EXPECT_FALSE(hit) << when << ": terrain between the camera and its target";
    glm::vec3 look = glm::normalize(aim - at);
    // A dot product of 0.999 allows the view to be about 2.5 degrees off the aim point.
    EXPECT_GT(glm::dot(cam.transform().forward(), look), 0.999f) << when << ": looks at the target";
}

} // namespace

TEST_F(VehicleCameraTest, FollowsBehindAndAboveTheTarget) {
    build([](Scene& s) {
        flatGround(s);
        vehicleAt(s, 0, {0, 0, 0});
        chaseCamera(s);
    });
    auto& cam = *engine.first<VehicleCamera>();
    EXPECT_EQ(cam.target(), nullptr);
    steps(5); // no target: nothing happens, nothing breaks
    cam.setTarget(&car().object());
    EXPECT_EQ(cam.target(), &car().object());
    steps(1);
    glm::vec3 behind = car().transform().position() - car().transform().forward() * cam.distance;
    EXPECT_LT(glm::distance(glm::vec2(cam.transform().position().x, cam.transform().position().z),
                            glm::vec2(behind.x, behind.z)),
              0.3f)
        << "a new target is picked up at once";
    axes().throttle = 1.0f;
    axes().steer = 0.4f;
    for (int i = 0; i < 300; ++i) {
        steps(1);
        float d = glm::distance(cam.transform().position(), car().transform().position());
        ASSERT_GT(d, 3.0f) << "frame " << i;
        ASSERT_LT(d, 16.0f) << "frame " << i;
        ASSERT_GT(cam.transform().position().y, 1.0f);
    }
    expectClearView(engine, cam, "after a turning drive");
    // It swings round behind a turned target, smoothly.
    glm::vec3 toCam = cam.transform().position() - car().transform().position();
    EXPECT_LT(
        glm::dot(glm::normalize(glm::vec2(toCam.x, toCam.z)),
                 glm::normalize(glm::vec2(car().transform().forward().x, car().transform().forward().z))),
        -0.8f);
}

TEST_F(VehicleCameraTest, StaysAboveAndOutOfTheTerrainOverHills) {
    build([](Scene& s) {
        auto& ground = hills(s);
        (void)ground;
        vehicleAt(s, 3, {0, hillHeight(0, 62), 62}, 90.0f).addComponent<Autopilot>();
        chaseCamera(s);
    });
    auto& cam = *engine.first<VehicleCamera>();
    auto& terrain = *engine.first<HeightfieldCollider>();
    cam.setTarget(&car().object());
    std::vector<glm::vec3> loop;
    for (int i = 1; i <= 10; ++i) {
        float a = float(i) / 10.0f * 6.2831853f;
        loop.push_back({62.0f * std::sin(a), 0, 62.0f * std::cos(a)});
        loop.back().y = *terrain.heightAt(loop.back().x, loop.back().z);
    }
    engine.first<Autopilot>()->setRoute(loop, loop.back());
    for (int i = 0; i < 40 * 50; ++i) {
        steps(1);
        glm::vec3 p = cam.transform().position();
        auto ground = terrain.heightAt(p.x, p.z);
        ASSERT_TRUE(ground);
        ASSERT_GT(p.y - *ground, cam.groundClearance - 0.05f) << "frame " << i;
        if (i % 25 == 0) expectClearView(engine, cam, "frame " + std::to_string(i));
    }
}

TEST_F(VehicleCameraTest, ComesInFrontOfASlopeBehindTheTarget) {
    // Flat where the vehicle stands, rising one in one just behind it: the chase spot is inside it.
    build([](Scene& s) {
        auto& t = s.createObject("Terrain");
        t.transform().setPosition({-50, 0, -50});
        auto& h = t.addComponent<HeightfieldCollider>();
        h.columns = h.rows = 101;
        h.size = {100, 100};
        h.heights.resize(101 * 101);
        for (int z = 0; z < 101; ++z)
            for (int x = 0; x < 101; ++x)
                h.heights[z * 101 + x] = std::max(0.0f, -4.0f - (z - 50.0f));
        vehicleAt(s, 2, {0, 0, 0});
        chaseCamera(s).setTarget(s.findObject("Cairn"));
    });
    auto& cam = *engine.first<VehicleCamera>();
    auto& terrain = *engine.first<HeightfieldCollider>();
    for (int i = 0; i < 200; ++i) {
        steps(1);
        glm::vec3 p = cam.transform().position();
        ASSERT_GT(p.y - *terrain.heightAt(p.x, p.z), cam.groundClearance - 0.05f) << "frame " << i;
    }
    expectClearView(engine, cam, "settled");
    cam.snapToTarget();
    glm::vec3 p = cam.transform().position();
    EXPECT_GT(p.y - *terrain.heightAt(p.x, p.z), cam.groundClearance - 0.05f);
}

TEST_F(VehicleCameraTest, SwitchesToANewTargetAndLetsGoOfADestroyedOne) {
    build([](Scene& s) {
        flatGround(s);
        vehicleAt(s, 0, {0, 0, 0});
        vehicleAt(s, 1, {50, 0, 0}, 180.0f);
        chaseCamera(s).setTarget(s.findObject("Burrow"));
    });
    auto& cam = *engine.first<VehicleCamera>();
    steps(10);
    SceneObject* other = engine.findObject("Furrow");
    cam.setTarget(other);
    steps(1);
    EXPECT_LT(glm::distance(cam.transform().position(), other->transform().position()), 10.0f);
    other->destroy();
    steps(5);
    EXPECT_EQ(cam.target(), nullptr);
}

TEST(WrapAngle, ReturnsAnAngleInRangeForAnyInput) {
    struct Case {
        float in, out;
    };
    for (Case c :
         {Case{0.0f, 0.0f}, Case{4.0f, 4.0f - 2.0f * kPi}, Case{-4.0f, -4.0f + 2.0f * kPi},
          Case{3e8f, std::remainder(3e8f, 2.0f * kPi)}, Case{-3e38f, std::remainder(-3e38f, 2.0f * kPi)},
          Case{INFINITY, 0.0f}, Case{-INFINITY, 0.0f}, Case{NAN, 0.0f}}) {
        SCOPED_TRACE(c.in);
        float got = wrapAngle(c.in);
        EXPECT_GE(got, -kPi);
        EXPECT_LE(got, kPi);
        EXPECT_NEAR(got, c.out, 1e-3f);
    }
}

TEST_F(VehicleCameraTest, TheHeadingSpringStaysCalmAtTheLongestFrames) {
    build([](Scene& s) {
        flatGround(s);
        vehicleAt(s, 0, {0, 0, 0});
        chaseCamera(s);
    });
    auto& cam = *engine.first<VehicleCamera>();
    cam.setTarget(&car().object());
    steps(1);
    // Turned round, then frames of the longest step the game takes and longer.
    for (float dt : {kLongestFrame, 0.5f, 2.0f}) {
        SCOPED_TRACE(dt);
        car().transform().setRotation(Transform::fromEuler({0.0f, 180.0f, 0.0f}) *
                                      car().transform().rotation());
        for (int i = 0; i < 40; ++i) {
            engine.frame(dt);
            ASSERT_TRUE(std::isfinite(cam.transform().position().x)) << "frame " << i;
            ASSERT_LT(glm::distance(cam.transform().position(), car().transform().position()), 20.0f)
                << "frame " << i;
        }
        glm::vec3 toCam = cam.transform().position() - car().transform().position();
        EXPECT_LT(
            glm::dot(glm::normalize(glm::vec2(toCam.x, toCam.z)),
                     glm::normalize(glm::vec2(car().transform().forward().x, car().transform().forward().z))),
            -0.8f)
            << "settled behind the target";
    }
}
