#pragma once
// How a vehicle handles on a surface, measured headless in the real hills scene: a flat pad of the
// surface is laid over the scene, and the vehicle, as the garage builds it, is driven through the same
// manoeuvres on it. For the handling benchmark and the tests that hold its figures.
#include "ads/AdManager.h"
#include "ads/AdsManager1.h"
#include "content/LevelRun.h"
#include "content/Scenes.h"
#include "content/Surfaces.h"
#include "data/LevelTable.h"
#include "menus/LockingManagementMountain.h"
#include "platform/engine/Engine.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/WheelProbe.h"
#include "progress/ScoreManager.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace handling {

constexpr float kStep = 0.02f;
constexpr float kPadTop = 400.0f; // m: well above the hills and their walls

struct Handling {
    float to50 = -1, to100 = -1, top = 0, stop60 = -1, lateralG = 0, peakAngle = 0, liftOffRear = 0,
          handbrakeTurn = 0, circle = 0, liftOffPeak = 0;
    bool recovered = false;
    std::vector<float> noteRise; // engine pitch from just after a change up to the next, per gear
};

inline void resetStatics() {
    LockingManagementMountain::LevelNumberM = 1;
    ScoreManager::resetStatics();
    AdManager::resetStatics();
    AdsManager1::resetStatics();
}

inline float deg(float rad) {
    return rad * 57.29578f;
}

// One vehicle on one surface, in a fresh copy of the scene.
class Rig {
  public:
    Rig(int vehicle, content::Surface surface) {
        resetStatics();
        content::registerGame(engine_);
        engine_.prefs().setInt("currentVehicle", vehicle);
        engine_.loadSceneNow(content::SplashScene);
        engine_.runFrames(2);
        LockingManagementMountain::LevelNumberM = data::garageDrive();
        engine_.loadSceneNow(content::sceneForLevel(data::garageDrive()));
        engine_.runFrames(1, kStep);
        auto& pad = engine_.activeScene().createObject("Test Pad");
        pad.transform().setPosition({0, kPadTop - 1.0f, 0});
        auto& box = pad.addComponent<eng::BoxCollider>();
        box.size = {5000, 2, 5000};
        box.ground = content::groundOf(surface);
        engine_.runFrames(1, kStep);
    }
    ~Rig() { resetStatics(); }

    eng::VehicleController& car() { return *engine_.first<eng::VehicleController>(); }
    eng::VehicleAxes& axes() { return engine_.input().vehicle(); }
    void step() { engine_.frame(kStep); }
    void run(float s) {
        for (int i = 0; i < int(s / kStep + 0.5f); ++i)
            step();
    }
    // At rest at a point of the pad, facing +Z.
    void start(float x, float z) {
        car().placeAt({x, kPadTop + 1.0f, z}, glm::quat(1, 0, 0, 0));
        axes() = {};
        run(1.5f);
    }
    float yawRate() { return car().body()->angularVelocity().y; }
    float heading() {
        glm::vec3 f = car().transform().forward();
        return std::atan2(f.x, f.z);
    }
    // Holds the heading it started with.
    float straight(float heading0) {
        float err = heading() - heading0;
        return std::clamp(-3.0f * err - 0.4f * yawRate(), -1.0f, 1.0f);
    }
    float rearSlip() {
        const auto& w = car().wheels();
        return 0.5f * (std::abs(w[2]->slipAngle()) + std::abs(w[3]->slipAngle()));
    }
    float meanSlip() {
        float s = 0;
        for (auto* w : car().wheels())
            s += std::abs(w->slipAngle());
        return s / float(car().wheels().size());
    }
    // Full throttle in a straight line up to `speed` m/s (or as far as it goes in `seconds`).
    void reach(float speed, float seconds = 60.0f) {
        float h = heading();
        axes().throttle = 1.0f;
        for (int i = 0; i < int(seconds / kStep) && car().forwardSpeed() < speed; ++i) {
            axes().steer = straight(h);
            step();
        }
    }

    void acceleration(Handling& out) {
        start(-600, -2400);
        float h = heading(), t = 0, low = 1e9f, high = 0;
        int gear = car().gear();
        axes().throttle = 1.0f;
        for (int i = 0; i < int(60.0f / kStep); ++i) {
            axes().steer = straight(h);
            step();
            t += kStep;
            float v = car().forwardSpeed() * 3.6f;
            if (out.to50 < 0 && v >= 50) out.to50 = t;
            if (out.to100 < 0 && v >= 100) out.to100 = t;
            out.top = std::max(out.top, v);
            float pitch = eng::VehicleController::enginePitch(car().engineRpm() / car().def.redlineRpm);
            if (car().gear() != gear) {
                if (gear >= 2 && low < 1e8f) out.noteRise.push_back(high / low);
                gear = car().gear();
                low = 1e9f;
                high = 0;
            } else if (!car().shifting()) {
                low = std::min(low, pitch);
                high = std::max(high, pitch);
            }
        }
    }

    void braking(Handling& out) {
        start(600, -2400);
        reach(62.0f / 3.6f);
        float h = heading();
        // From the moment it passes 60 km/h.
        axes().throttle = 0;
        for (int i = 0; i < int(10.0f / kStep) && car().forwardSpeed() > 60.0f / 3.6f; ++i) {
            axes().steer = straight(h);
            step();
        }
        axes().throttle = 0;
        axes().brake = 1;
        glm::vec3 from = car().transform().position();
        for (int i = 0; i < int(20.0f / kStep) && car().speed() > 0.05f; ++i) {
            axes().steer = straight(h);
            step();
        }
        out.stop60 = glm::length(
            glm::vec2(car().transform().position().x - from.x, car().transform().position().z - from.z));
    }

    // Round a 30 m circle with the speed rising slowly, steering to hold the circle as a driver would
    // (catching a slide too): the most lateral acceleration it holds for half a second, and the
    // tyres' slip angle there.
    void skidpad(Handling& out) {
        start(1500, 1500);
        constexpr float kRadius = 30.0f;
        const eng::VehicleDef& d = car().def;
        const float wheelbase = std::abs(d.wheelPositions[0].z - d.wheelPositions[2].z);
        float filtered = 0;
        glm::vec3 before = car().body()->velocity();
        for (int i = 0; i < int(60.0f / kStep); ++i) {
            float target = 4.0f + 0.3f * float(i) * kStep;
            float v = car().forwardSpeed();
            float lock = glm::radians(car().steerLimit(std::abs(v)));
            axes().steer =
                std::clamp((wheelbase / kRadius) / lock + 1.5f * (v / kRadius - yawRate()), -1.0f, 1.0f);
            axes().throttle = std::clamp(0.2f + 0.6f * (target - v), 0.0f, 1.0f);
            step();
            // The acceleration across the path, from the change of the velocity.
            glm::vec3 now = car().body()->velocity();
            glm::vec2 vel(now.x, now.z), acc = glm::vec2(now.x - before.x, now.z - before.z) / kStep;
            before = now;
            float speed = glm::length(vel);
            if (speed < 1.0f) continue;
            float lateral = std::abs(vel.x * acc.y - vel.y * acc.x) / speed;
            filtered += (lateral - filtered) * (kStep / 0.5f);
            if (filtered / 9.81f > out.lateralG) {
                out.lateralG = filtered / 9.81f;
                out.peakAngle = deg(meanSlip());
            }
        }
    }

    // Straight at 70 km/h, then off the throttle on full lock: the rear's slip angle; then the wheel
    // let go: does it straighten up?
    void liftOff(Handling& out) {
        start(-1500, -1500);
        reach(70.0f / 3.6f);
        axes() = {};
        axes().steer = 1;
        for (int i = 0; i < int(2.0f / kStep); ++i) {
            step();
            out.liftOffRear = std::max(out.liftOffRear, deg(rearSlip()));
            out.liftOffPeak = deg(car().def.rearTyre.peakSlipAngle);
        }
        axes().steer = 0;
        run(3.0f);
        out.recovered =
            deg(rearSlip()) < deg(car().def.rearTyre.peakSlipAngle) * 0.5f && std::abs(yawRate()) < 0.3f;
    }

    void handbrakeTurn(Handling& out) {
        start(-1500, 500);
        reach(50.0f / 3.6f);
        axes() = {};
        axes().steer = 1;
        axes().handbrake = true;
        float turned = 0;
        for (int i = 0; i < int(2.0f / kStep); ++i) {
            step();
            turned += yawRate() * kStep;
        }
        out.handbrakeTurn = std::abs(deg(turned));
    }

    void turningCircle(Handling& out) {
        start(0, 1500);
        float sum = 0;
        int n = 0;
        for (int i = 0; i < int(8.0f / kStep); ++i) {
            float v = car().forwardSpeed();
            axes().steer = 1;
            axes().throttle = std::clamp(0.25f + 0.5f * (2.5f - v), 0.0f, 1.0f);
            step();
            if (i * kStep > 5.0f && std::abs(yawRate()) > 1e-3f) {
                sum += 2.0f * v / std::abs(yawRate());
                ++n;
            }
        }
        out.circle = n ? sum / float(n) : 0;
    }

  private:
    eng::Engine engine_;
};

// Every figure of one vehicle on one surface.
inline Handling measure(int vehicle, content::Surface surface) {
    Handling h;
    Rig rig(vehicle, surface);
    rig.acceleration(h);
    rig.braking(h);
    rig.skidpad(h);
    rig.liftOff(h);
    rig.handbrakeTurn(h);
    rig.turningCircle(h);
    return h;
}

} // namespace handling
