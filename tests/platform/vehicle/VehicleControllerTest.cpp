#include "VehicleTestScene.h"
#include "platform/audio/AudioSource.h"
#include "platform/vehicle/WheelProbe.h"

#include <cstring>

using namespace eng;
using namespace vehicle_test;

namespace {

using VehicleControllerTest = VehicleScene;

// Heading in degrees from the forward vector: 0 along +Z, 90 along +X, negative to the left. The
// result wraps at 180 degrees, so comparing it with a threshold makes sense only for turns smaller
// than that.
float yawOf(const Transform& t) {
    glm::vec3 f = t.forward();
    return glm::degrees(std::atan2(f.x, f.z));
}

} // namespace

TEST_F(VehicleControllerTest, BuiltVehicleHasItsPartsAndSettlesOnItsWheels) {
    build([](Scene& s) {
        flatGround(s);
        vehicleAt(s, 3, {0, 0, 0});
    });
    VehicleController& c = car();
    SceneObject& root = c.object();
    EXPECT_EQ(root.tag, "Player");
    EXPECT_NE(root.getComponent<Rigidbody>(), nullptr);
    EXPECT_NE(root.getComponent<BoxCollider>(), nullptr);
    EXPECT_NE(root.findChild("All Audio Sources"), nullptr);
    for (const char* w : {"WheelFL", "WheelFR", "WheelRL", "WheelRR"})
        EXPECT_NE(root.findChild(w) ? root.findChild(w)->getComponent<WheelProbe>() : nullptr, nullptr) << w;
    seconds(3);
    EXPECT_EQ(c.groundedWheels(), 4);
    EXPECT_TRUE(c.isGrounded());
    EXPECT_LT(c.speed(), 0.05f);
    EXPECT_GT(c.transform().up().y, 0.9999f);
    // Resting on the suspension, not on the chassis.
    float bottom = c.transform().position().y - c.def.chassisSize.y * 0.5f;
    EXPECT_GT(bottom, 0.2f);
    for (WheelProbe* w : c.wheels()) {
        EXPECT_NEAR(w->contactPoint().y, 0.0f, 1e-3f);
        EXPECT_LT(w->suspensionLength(), w->suspensionRestLength) << "loaded";
        EXPECT_NEAR(w->transform().position().y, w->radius, 0.02f) << "the wheel object sits on the ground";
    }
}

TEST_F(VehicleControllerTest, AcceleratesTurnsAndStops) {
    build([](Scene& s) {
        flatGround(s);
        vehicleAt(s, 2, {0, 0, 0});
    });
    VehicleController& c = car();
    // Lets the vehicle settle first, so the distance is measured from rest on its wheels.
    seconds(1);
    glm::vec3 start = c.transform().position();

    axes().throttle = 1.0f;
    seconds(4);
    float v = c.forwardSpeed();
    EXPECT_GT(v, 12.0f);
    glm::vec3 moved = c.transform().position() - start;
    EXPECT_GT(moved.z, 25.0f) << "forward is +Z";
    EXPECT_LT(std::abs(moved.x), 0.5f) << "straight without steering";
    EXPECT_GT(c.engineRpm(), 1500.0f);
    EXPECT_GT(c.gear(), 1);
    float wheelRpm = c.wheels()[0]->rpm();
    // Speed over radius is radians per second, turned into revolutions per minute. At 12 m/s a 0.4
    // m wheel does 30 rad/s, about 286 rpm. The ten percent margin leaves room for tyre slip.
    EXPECT_NEAR(wheelRpm, v / c.wheels()[0]->radius * 60.0f / 6.2831853f, 0.1f * wheelRpm) << "wheels roll";

    // Right is positive steer; the front wheels show the lock.
    axes().throttle = 0.5f;
    axes().steer = 1.0f;
    seconds(0.5f);
    EXPECT_GT(c.wheels()[0]->steerAngle, 5.0f);
    EXPECT_FALSE(c.wheels()[2]->steers);
    // The Euler angles are in radians, with the turn about the vertical axis in y, hence the
    // conversion below.
    glm::vec3 frontLocal = glm::eulerAngles(c.wheels()[0]->transform().localRotation());
    EXPECT_GT(glm::degrees(frontLocal.y), 3.0f) << "the wheel object turns with the steering";
    seconds(1.5f);
    EXPECT_GT(yawOf(c.transform()), 30.0f);
    axes().steer = -1.0f;
    seconds(4);
    EXPECT_LT(yawOf(c.transform()), 0.0f) << "and back to the left";

    // Throttle and steer would otherwise stay applied during the braking.
    axes() = {};
    axes().brake = 1.0f;
    float before = c.speed();
    // Braking proves nothing unless the vehicle is still moving, so the test stops here if the
    // turns used up its speed.
    ASSERT_GT(before, 3.0f);
    seconds(3);
    EXPECT_LT(c.speed(), 0.1f);
    seconds(0.5f); // the nose comes back up
    glm::vec3 stopped = c.transform().position();
    seconds(2);
    // The brake is still held, so this catches slow creep that the speed limit above would let
    // through.
    EXPECT_LT(glm::distance(c.transform().position(), stopped), 0.01f) << "held by the brakes";
    EXPECT_GT(c.transform().up().y, 0.99f);
}

TEST_F(VehicleControllerTest, NegativeThrottleBrakesThenReverses) {
    build([](Scene& s) {
        flatGround(s);
        vehicleAt(s, 0, {0, 0, 0});
    });
    VehicleController& c = car();
    axes().throttle = 1.0f;
    seconds(3);
    ASSERT_GT(c.forwardSpeed(), 8.0f);
    // Recorded while still rolling forward. Ending up below this z means the reverse drive covered
    // more than the whole braking distance.
    float zTurn = c.transform().position().z;
    axes().throttle = -1.0f;
    seconds(1);
    // Opposite throttle must act as a brake while the vehicle rolls forward; it may not throw it
    // into reverse at once.
    EXPECT_GT(c.forwardSpeed(), 0.0f) << "still rolling forward, braking";
    seconds(7);
    EXPECT_LT(c.forwardSpeed(), -3.0f);
    // Reverse has its own top speed in the vehicle's definition, and half a metre per second is
    // allowed on top.
    EXPECT_GE(c.forwardSpeed(), -c.def.reverseSpeed - 0.5f);
    EXPECT_LT(c.transform().position().z, zTurn) << "backed past where it started braking";
    EXPECT_EQ(c.gear(), -1);
}

TEST_F(VehicleControllerTest, HandbrakeLocksTheRearWheels) {
    build([](Scene& s) {
        flatGround(s);
        vehicleAt(s, 4, {0, 0, 0});
    });
    VehicleController& c = car();
    axes().throttle = 1.0f;
    seconds(3);
    axes() = {};
    axes().handbrake = true;
    // Short on purpose: the vehicle must still be rolling, or front and rear wheels would both be
    // near zero and the comparison would say nothing.
    seconds(0.3f);
    // Index 2 is a rear wheel and index 0 a front one. The front keeps turning with the road while
    // the locked rear falls below a fifth of its rate.
    EXPECT_LT(std::abs(c.wheels()[2]->rpm()), 0.2f * std::abs(c.wheels()[0]->rpm()));
    seconds(6);
    EXPECT_LT(c.speed(), 0.2f);
}

TEST_F(VehicleControllerTest, PauseFreezesExactlyAndReleaseDrivesOnWithoutAJump) {
    build([](Scene& s) {
        flatGround(s);
        vehicleAt(s, 1, {0, 0, 0});
    });
    VehicleController& c = car();
    Rigidbody& rb = *c.body();
    axes().throttle = 1.0f;
    axes().steer = 0.3f;
    seconds(3);
    ASSERT_GT(c.speed(), 8.0f);

    // Kinematic is how a vehicle is paused. Throttle and steer stay applied throughout, so the
    // freeze has to hold against live input.
    rb.setKinematic(true);
    glm::vec3 pos = c.transform().position();
    glm::quat rot = c.transform().rotation();
    glm::vec3 wheel = c.wheels()[0]->transform().localPosition();
    for (int i = 0; i < 100; ++i) {
        steps(1);
        // Compared for exact equality, because a drift too small to see would still fail the
        // promise of a frozen vehicle.
        ASSERT_EQ(c.transform().position(), pos) << "step " << i;
        ASSERT_EQ(c.transform().rotation(), rot);
    }
    EXPECT_EQ(c.speed(), 0.0f);
    EXPECT_EQ(c.wheels()[0]->transform().localPosition(), wheel) << "the suspension is frozen too";

    rb.setKinematic(false);
    EXPECT_EQ(c.transform().position(), pos) << "released where it stood";
    steps(1);
    // At the 8 m/s or more it had before the pause, one 0.02 s step would cover at least 0.16 m,
    // so keeping the old velocity would fail here.
    EXPECT_LT(glm::distance(c.transform().position(), pos), 0.02f) << "no jump in the first step";
    EXPECT_LT(c.speed(), 0.5f) << "starts from rest";
    seconds(2);
    EXPECT_GT(c.speed(), 5.0f) << "and drives on";
    EXPECT_GT(c.transform().up().y, 0.98f);
}

// Left alone on the flat or across a slope, every vehicle rests without a tremor: the tyres hold it
// at the physics step without pushing it to and fro.
TEST_F(VehicleControllerTest, RestsWithoutJitterOnTheFlatAndOnSlopes) {
    struct Case {
        const char* ground;
        float tilt; // degrees the ground leans about the vehicle's forward axis
        float yaw;  // degrees the vehicle faces: across the slope, or up it
    };
    const Case cases[] = {{"flat", 0, 0}, {"across a slope", 12, 0}, {"across a steep slope", 20, 0}};
    for (const Case& k : cases)
        for (int v = 0; v < 5; ++v) {
            SCOPED_TRACE(std::string(k.ground) + ", vehicle " + std::to_string(v));
            Engine e;
            e.addScene("S", [&](Scene& s) {
                auto& g = s.createObject("Ground");
                g.transform().setPosition({0, -0.5f, 0});
                g.transform().setRotation(glm::angleAxis(glm::radians(k.tilt), glm::vec3(0, 0, 1)));
                g.addComponent<BoxCollider>().size = {400, 1, 400};
                vehicleAt(s, v, {0, 0.2f, 0}, k.yaw);
            });
            e.loadSceneNow("S");
            e.runFrames(150, kStep);
            VehicleController& c = *e.first<VehicleController>();
            glm::vec3 settled = c.transform().position();
            float fastest = 0, spin = 0;
            for (int i = 0; i < 500; ++i) {
                e.runFrames(1, kStep);
                fastest = std::max(fastest, c.speed());
                spin = std::max(spin, glm::length(c.body()->angularVelocity()));
            }
            EXPECT_LT(fastest, 0.02f) << "m/s";
            EXPECT_LT(spin, 0.02f) << "rad/s";
            EXPECT_LT(glm::distance(c.transform().position(), settled), 0.02f);
            for (WheelProbe* w : c.wheels())
                EXPECT_LT(w->slip(), 0.3f) << "the tyres are not sliding";
        }
}

// Straight on at speed over rough ground, with the wheel held still: the bumps shake the vehicle but
// never turn it round.
TEST_F(VehicleControllerTest, BumpsAloneNeverSpinItOut) {
    for (int v = 0; v < 5; ++v) {
        SCOPED_TRACE("vehicle " + std::to_string(v));
        Engine e;
        e.addScene("S", [&](Scene& s) {
            auto& t = s.createObject("Rough");
            t.transform().setPosition({-200, 0, -100});
            auto& h = t.addComponent<HeightfieldCollider>();
            h.columns = 201;
            h.rows = 801;
            h.size = {400, 1600};
            h.heights.resize(std::size_t(h.columns) * h.rows);
            // Bumps of up to 12 cm every 2 m (rougher than any ground off the road), on waves of 40 cm
            // every 20 m that lean a little from side to side.
            for (int z = 0; z < h.rows; ++z)
                for (int x = 0; x < h.columns; ++x) {
                    unsigned k = unsigned(x * 7919 + z * 104729) * 2654435761u;
                    h.heights[std::size_t(z) * h.columns + x] =
                        0.12f * float(k >> 24) / 255.0f +
                        0.4f * std::sin(float(z) * 0.314f) * (1.0f + 0.1f * std::sin(float(x) * 0.3f));
                }
            vehicleAt(s, v, {0, 0.6f, 0}, 0);
        });
        e.loadSceneNow("S");
        VehicleController& c = *e.first<VehicleController>();
        e.input().vehicle().throttle = 1.0f;
        float worst = 0;
        for (int i = 0; i < 60 * 50 && c.transform().position().z < 1350; ++i) {
            e.runFrames(1, kStep);
            glm::vec3 f = c.transform().forward();
            worst = std::max(worst, std::abs(glm::degrees(std::atan2(f.x, f.z))));
        }
        EXPECT_GT(c.forwardSpeed(), 20.0f) << "at speed";
        EXPECT_LT(worst, 25.0f) << "degrees off its line";
        EXPECT_GT(c.transform().up().y, 0.8f) << "on its wheels";
    }
}

// The skid plays from what the tyres do: silent while they hold (a steady cruise, a full-lock turn
// that barely slides, brakes that stop short of locking), loud while they slide past their peak (a
// lift-off on full lock at 70 km/h, a handbrake turn) or a wheel locks (hard braking on the road with
// brakes that lock, on grass and on mud).
TEST_F(VehicleControllerTest, TheSkidFollowsWhatTheTyresDo) {
    struct Case {
        const char* what;
        int vehicle;
        float grip;  // of the ground, as a share of the road's
        float speed; // m/s to get up to in a straight line
        VehicleAxes then;
        bool skids;
    };
    const Case cases[] = {
        {"a steady cruise", 0, 1.0f, 15.0f, {0, 0.3f, 0, false}, false},
        {"full lock at 20 km/h", 0, 1.0f, 5.5f, {1, 0.15f, 0, false}, false},
        {"full lock at 20 km/h", 2, 1.0f, 5.5f, {1, 0.15f, 0, false}, false},
        {"a lift-off on full lock at 70 km/h", 0, 1.0f, 19.5f, {1, 0, 0, false}, true},
        {"a lift-off on full lock at 70 km/h", 2, 1.0f, 19.5f, {1, 0, 0, false}, true},
        {"a handbrake turn", 0, 1.0f, 14.0f, {1, 0, 0, true}, true},
        {"hard braking on the road, brakes short of the grip", 0, 1.0f, 16.7f, {0, 0, 1, false}, false},
        {"hard braking on the road, brakes that lock", 2, 1.0f, 16.7f, {0, 0, 1, false}, true},
        {"hard braking on grass", 0, 0.55f, 14.0f, {0, 0, 1, false}, true},
        {"brakes locked on mud", 2, 0.38f, 12.0f, {0, 0, 1, false}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(garageVehicles()[k.vehicle].name) + ": " + k.what);
        Engine e;
        e.addScene("S", [&](Scene& s) {
            auto& g = s.createObject("Ground");
            g.transform().setPosition({0, -0.5f, 0});
            auto& box = g.addComponent<BoxCollider>();
            box.size = {4000, 1, 4000};
            box.ground.grip = k.grip;
            vehicleAt(s, k.vehicle, {0, 0, 0});
        });
        e.loadSceneNow("S");
        VehicleController& c = *e.first<VehicleController>();
        AudioSource* skid = nullptr;
        for (AudioSource* a :
             c.object().findChild("All Audio Sources")->getComponentsInChildren<AudioSource>())
            if (a->clip == "skid") skid = a;
        ASSERT_NE(skid, nullptr);
        float loudestGettingGoing = 0;
        e.input().vehicle() = {0, 1, 0, false};
        for (int i = 0; i < int(30.0f / kStep) && c.forwardSpeed() < k.speed; ++i) {
            e.runFrames(1, kStep);
            if (c.forwardSpeed() > 0.5f * k.speed)
                loudestGettingGoing = std::max(loudestGettingGoing, skid->volume);
        }
        ASSERT_GE(c.forwardSpeed(), k.speed) << "got up to speed";
        if (k.grip == 1.0f) {
            EXPECT_LT(loudestGettingGoing, 0.1f) << "quiet while the road's grip pulls it along";
        }
        e.input().vehicle() = k.then;
        float loudest = 0;
        for (int i = 0; i < int(1.0f / kStep); ++i) {
            e.runFrames(1, kStep);
            loudest = std::max(loudest, skid->volume);
        }
        if (k.skids) {
            EXPECT_GT(loudest, 0.4f);
        } else {
            EXPECT_LT(loudest, 0.1f);
        }
    }
}

// Full throttle from rest: the engine note rises about 1.6 times through each gear from second up,
// and drops at each change up.
TEST_F(VehicleControllerTest, TheEngineNoteSweepsEachGearAndDropsAtEachChangeUp) {
    for (int vehicle : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(garageVehicles()[vehicle].name);
        Engine e;
        e.addScene("S", [&](Scene& s) {
            flatGround(s);
            vehicleAt(s, vehicle, {0, 0, 0});
        });
        e.loadSceneNow("S");
        VehicleController& c = *e.first<VehicleController>();
        AudioSource* engine = c.object().findChild("All Audio Sources")->getComponent<AudioSource>();
        ASSERT_EQ(engine->clip, "engine");
        e.input().vehicle().throttle = 1.0f;
        std::vector<float> rises, drops;
        int gear = c.gear();
        float low = 1e9f, high = 0, before = 0;
        for (int i = 0; i < int(60.0f / kStep) && c.gear() < 5; ++i) {
            e.runFrames(1, kStep);
            const float pitch = engine->pitch;
            if (c.gear() != gear) {
                if (gear >= 2) rises.push_back(high / low);
                before = high;
                gear = c.gear();
                low = 1e9f, high = 0;
            } else if (!c.shifting()) {
                if (low > 1e8f && before > 0) drops.push_back(pitch / before);
                low = std::min(low, pitch);
                high = std::max(high, pitch);
            }
        }
        ASSERT_GE(rises.size(), 2u) << "reached fourth";
        for (float r : rises) {
            EXPECT_GT(r, 1.4f);
            EXPECT_LT(r, 2.1f);
        }
        ASSERT_FALSE(drops.empty());
        for (float d : drops)
            EXPECT_LT(d, 0.8f) << "the note drops at a change up";
    }
}

// The game hands the vehicle its sound switch; the engine reads none of the game's keys.
TEST_F(VehicleControllerTest, SoundSwitchOffSilencesTheVehicle) {
    struct Case {
        bool soundsOn;
        bool soundsActive;
    };
    for (Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.soundsOn);
        Engine e;
        e.prefs().setString("SoundOn", "False"); // not the engine's to read
        e.addScene("S", [c](Scene& s) {
            flatGround(s);
            vehicleAt(s, 0, {0, 0, 0}).getComponent<VehicleController>()->soundsOn = c.soundsOn;
        });
        e.loadSceneNow("S");
        e.runFrames(2, kStep);
        SceneObject* sounds = e.first<VehicleController>()->object().findChild("All Audio Sources");
        ASSERT_NE(sounds, nullptr);
        EXPECT_EQ(sounds->switchedOn(), c.soundsActive);
        AudioSource* engineSound = sounds->getComponent<AudioSource>();
        ASSERT_NE(engineSound, nullptr);
        EXPECT_EQ(engineSound->isPlaying(), c.soundsActive);
    }
}

TEST_F(VehicleControllerTest, EngineSoundFollowsTheRevs) {
    build([](Scene& s) {
        flatGround(s);
        vehicleAt(s, 0, {0, 0, 0});
    });
    AudioSource* sound = car().object().findChild("All Audio Sources")->getComponent<AudioSource>();
    seconds(1);
    // Taken after a second without throttle, as the baseline for the rise under full throttle.
    float idle = sound->pitch;
    axes().throttle = 1.0f;
    seconds(1);
    EXPECT_GT(sound->pitch, idle + 0.2f);
}

TEST_F(VehicleControllerTest, RatingsShowOnTheRoad) {
    // Time from rest to 15 m/s follows power; distance to stop from 15 m/s follows brake.
    std::vector<float> accelTime, stopDistance;
    for (int i = 0; i < 5; ++i) {
        Engine e;
        e.addScene("S", [&](Scene& s) {
            flatGround(s);
            vehicleAt(s, i, {0, 0, 0});
        });
        e.loadSceneNow("S");
        e.runFrames(50, kStep);
        VehicleController& c = *e.first<VehicleController>();
        e.input().vehicle().throttle = 1.0f;
        int n = 0;
        while (c.forwardSpeed() < 15.0f && n < 2000)
            e.runFrames(1, kStep), ++n;
        accelTime.push_back(n * kStep);
        e.input().vehicle() = {};
        e.input().vehicle().brake = 1.0f;
        float z0 = c.transform().position().z;
        for (int k = 0; k < 1000 && c.forwardSpeed() > 0.05f; ++k)
            e.runFrames(1, kStep);
        stopDistance.push_back(c.transform().position().z - z0);
    }
    const auto& r = garageRatings();
    for (int a = 0; a < 5; ++a)
        for (int b = 0; b < 5; ++b) {
            if (r[a].power > r[b].power + 0.05f) {
                EXPECT_LT(accelTime[a], accelTime[b]) << a << " vs " << b;
            }
            if (r[a].brake > r[b].brake + 0.05f) {
                EXPECT_LT(stopDistance[a], stopDistance[b]) << a << " vs " << b;
            }
        }
    const char* names[] = {"Burrow", "Furrow", "Cairn", "Dunehopper", "Highmoor"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(garageVehicles()[i].name, names[i]);
    for (int a = 0; a < 5; ++a)
        for (int b = 0; b < 5; ++b)
            if (r[a].control > r[b].control) {
                EXPECT_GT(garageVehicles()[a].grip, garageVehicles()[b].grip);
            }
}

TEST_F(VehicleControllerTest, AutopilotInputReplacesThePlayers) {
    build([](Scene& s) {
        flatGround(s);
        vehicleAt(s, 0, {0, 0, 0});
    });
    VehicleController& c = car();
    axes().throttle = 1.0f;
    // Full brake and no throttle, the opposite of what the player holds. The call is made once and
    // stays in force for the following two seconds.
    c.setAutopilotInput({0.0f, 0.0f, 1.0f, false});
    seconds(2);
    EXPECT_LT(c.speed(), 0.1f);
    EXPECT_EQ(c.appliedInput().brake, 1.0f);
    // The player's throttle was never released, so clearing the flag is enough to make the vehicle
    // drive off.
    c.autopilot = false;
    seconds(2);
    EXPECT_GT(c.speed(), 3.0f);
}

TEST_F(VehicleControllerTest, BadlyBuiltVehiclesLogAndDoNotCrash) {
    build([](Scene& s) {
        flatGround(s);
        auto& noBody = s.createObject("NoBody");
        // Lacks a Rigidbody altogether, while the second object has a body and collider but no
        // wheel children.
        noBody.addComponent<VehicleController>();
        auto& noWheels = s.createObject("NoWheels");
        noWheels.transform().setPosition({10, 1, 0});
        noWheels.addComponent<Rigidbody>();
        noWheels.addComponent<BoxCollider>();
        noWheels.addComponent<VehicleController>();
    });
    axes().throttle = 1.0f;
    seconds(1);
    EXPECT_TRUE(engine.log().containsSubstring("VehicleController on 'NoBody' has no enabled Rigidbody"));
    EXPECT_TRUE(engine.log().containsSubstring("VehicleController on 'NoWheels' has no wheels"));
    // About 50 steps have run by now, so a count of one shows the message is not repeated each
    // step.
    EXPECT_EQ(engine.log().count("VehicleController on 'NoWheels' has no wheels; it cannot drive"), 1u);
}

TEST_F(VehicleControllerTest, LosingAWheelOrTheBodyMidDriveIsSafe) {
    build([](Scene& s) {
        flatGround(s);
        vehicleAt(s, 2, {0, 0, 0});
    });
    VehicleController& c = car();
    axes().throttle = 1.0f;
    seconds(1);
    c.object().findChild("WheelRR")->destroyNow();
    seconds(1);
    EXPECT_EQ(c.wheels().size(), 3u);
    c.body()->setEnabled(false);
    seconds(0.5f);
    c.body()->setEnabled(true);
    seconds(1);
    EXPECT_EQ(c.wheels().size(), 3u);
    EXPECT_GT(c.groundedWheels(), 0);
    c.object().destroy();
    seconds(0.5f);
    EXPECT_EQ(engine.first<VehicleController>(), nullptr);
}

namespace {

// Bit-exact fingerprint of where everything ended up.
std::uint64_t poseHash(const Transform& t) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&](float f) {
        std::uint32_t bits;
        // Copies the raw bits, so even a difference in the last binary digit changes the hash.
        std::memcpy(&bits, &f, 4);
        h = (h ^ bits) * 1099511628211ull;
    };
    glm::vec3 p = t.position();
    glm::quat q = t.rotation();
    for (float f : {p.x, p.y, p.z, q.w, q.x, q.y, q.z})
        mix(f);
    return h;
}

std::uint64_t scriptedDrive(int garageIndex) {
    Engine e;
    e.addScene("S", [&](Scene& s) {
        hills(s);
        vehicleAt(s, garageIndex, {0, hillHeight(0, 0), 0});
    });
    e.loadSceneNow("S");
    VehicleController& c = *e.first<VehicleController>();
    for (int i = 0; i < 600; ++i) {
        VehicleAxes& a = e.input().vehicle();
        a.throttle = i < 400 ? 1.0f : -0.5f;
        a.steer = std::sin(i * 0.02f);
        a.brake = (i > 300 && i < 330) ? 1.0f : 0.0f;
        e.runFrames(1, kStep);
    }
    std::uint64_t h = poseHash(c.transform());
    for (WheelProbe* w : c.wheels())
        h ^= poseHash(w->transform()) + 0x9e3779b97f4a7c15ull;
    return h;
}

} // namespace

TEST(VehicleDeterminism, SameInputsGiveTheSameFinalPose) {
    for (int i : {0, 3})
        EXPECT_EQ(scriptedDrive(i), scriptedDrive(i)) << garageVehicles()[i].name;
    // Guards the test itself: a hash that ignored the poses would pass the equality checks above.
    EXPECT_NE(scriptedDrive(0), scriptedDrive(3)) << "the hash does see the difference";
}
