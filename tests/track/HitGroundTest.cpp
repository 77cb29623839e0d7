#include "track/HitGround.h"
#include "data/VehicleCatalogue.h"
#include "platform/engine/Engine.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/render/ParticleSystem.h"
#include "platform/vehicle/VehicleBuilder.h"
#include "platform/vehicle/WheelProbe.h"

#include <gtest/gtest.h>

using namespace eng;
using data::garageVehicles;

namespace {

constexpr float kStep = 0.02f; // one physics step a frame

// A garage vehicle with HitGround and two dust effects, standing on flat ground or held high in the
// air; a free-flying probe body gives an exact speed where a case needs one.
struct Dust {
    Engine engine;
    SceneObject* car = nullptr;
    HitGround* hit = nullptr;
    std::vector<ParticleSystem*> fx;
    Rigidbody* probe = nullptr;

    explicit Dust(float height = 0.0f, bool listWheels = true) {
        engine.addScene("Dust", [&](Scene& s) {
            auto& g = s.createObject("Ground");
            g.transform().setPosition({0, -0.5f, 0});
            g.addComponent<BoxCollider>().size = {400, 1, 400};
            car = &buildVehicle(s, garageVehicles()[0]);
            car->transform().setPosition({0, 1.0f + height, 0});
            if (height > 0) car->getComponent<Rigidbody>()->useGravity = false;
            hit = &car->addComponent<HitGround>();
            if (listWheels) hit->wheelCol.emplace_back(car->getComponentsInChildren<WheelProbe>().front());
            for (const char* n : {"DustL", "DustR"}) {
                auto& d = s.createObject(n, car);
                fx.push_back(&d.addComponent<ParticleSystem>());
                hit->dustFx.emplace_back(d);
            }
            auto& p = s.createObject("Probe");
            p.transform().setPosition({0, 200, 0});
            p.addComponent<SphereCollider>().radius = 0.2f;
            probe = &p.addComponent<Rigidbody>();
            probe->useGravity = false;
            probe->drag = 0;
        });
        engine.loadSceneNow("Dust");
        engine.runFrames(int(1.5f / kStep), kStep); // settle on the suspension
    }
    int playing() const {
        int n = 0;
        for (ParticleSystem* p : fx)
            n += p->isPlaying();
        return n;
    }
    void measure(glm::vec3 velocity) {
        hit->playerRigid = probe;
        probe->setVelocity(velocity);
        engine.runFrames(3, kStep);
    }
};

} // namespace

TEST(HitGround, AStillVehicleOnTheGroundThrowsNoDust) {
    Dust d;
    // The effects are started by hand, so the test shows that they get stopped and not merely left
    // off.
    for (ParticleSystem* p : d.fx)
        p->play();
    d.engine.runFrames(5, kStep);
    EXPECT_TRUE(d.hit->grounded());
    EXPECT_LT(d.hit->playerSpeed, 0.5f) << "measured on the vehicle's own body, found by its tag";
    EXPECT_EQ(d.playing(), 0);
}

TEST(HitGround, DustNeedsTheGroundAndMoreThanFiveUnitsASecond) {
    struct Case {
        const char* what;
        float height;
        glm::vec3 velocity;
        bool dust;
    };
    // The limit applies to the length of the whole velocity and is exclusive: (3, 4, 0) is exactly
    // 5 and gives no dust, while (3, 0.3, 4) is about 5.009 and does.
    const Case cases[] = {
        {"grounded, 5.01 forward", 0, {0, 0, 5.01f}, true},
        {"grounded, exactly 5 over two axes", 0, {3, 4, 0}, false},
        {"grounded, just over 5 over three axes", 0, {3, 0.3f, 4}, true},
        {"grounded, standing", 0, {0, 0, 0}, false},
        {"in the air, 5.01", 30, {0, 0, 5.01f}, false},
        {"in the air, fast", 30, {0, -40, 25}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dust d(c.height);
        EXPECT_EQ(d.hit->grounded(), c.height == 0);
        d.measure(c.velocity);
        EXPECT_NEAR(d.hit->playerSpeed, glm::length(c.velocity), 1e-4f);
        // Both effects follow the same decision, so either two play or none.
        EXPECT_EQ(d.playing(), c.dust ? 2 : 0);
        // Playing on keeps the effect going rather than restarting it.
        int starts = d.fx[0]->playStarts();
        d.engine.runFrames(5, kStep);
        EXPECT_EQ(d.fx[0]->playStarts(), starts);
    }
}

TEST(HitGround, EveryWheelCountsAndAnEmptyListNeverDusts) {
    Dust d;
    EXPECT_EQ(d.hit->wheelCol.size(), d.car->getComponentsInChildren<WheelProbe>().size())
        << "one wheel named in the scene stands for all the vehicle's wheels";

    Dust none(0.0f, false);
    EXPECT_TRUE(none.hit->wheelCol.empty());
    none.measure({0, 0, 12});
    EXPECT_FALSE(none.hit->grounded());
    EXPECT_EQ(none.playing(), 0);
}

// The object has neither a body of its own nor a vehicle to take one from. The effect started
// beforehand must still be stopped, and ten frames must leave one message, not ten.
TEST(HitGround, WithoutABodyItLogsOnceAndStaysQuiet) {
    Engine engine;
    auto& o = engine.activeScene().createObject("Lonely");
    auto& hit = o.addComponent<HitGround>();
    auto& d = engine.activeScene().createObject("Dust", &o);
    auto& ps = d.addComponent<ParticleSystem>();
    hit.dustFx.emplace_back(d);
    ps.play();
    engine.runFrames(10, kStep);
    EXPECT_FALSE(ps.isPlaying());
    EXPECT_EQ(engine.log().count("HitGround on 'Lonely' has no rigid body to measure"), 1u);
}
