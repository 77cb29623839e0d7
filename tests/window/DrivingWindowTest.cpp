// Driving in a real window: the body's lean shows, and the screenshots of the camera's views, of a
// slide in the dust and of a drift.
#include "WindowWorld.h"
#include "content/Scenes.h"
#include "menus/LockingManagementMountain.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "platform/vehicle/BodyLean.h"
#include "platform/vehicle/VehicleCamera.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/WheelProbe.h"
#include "play/GameMaster.h"
#include "replay/RecordedGame.h"

#include <algorithm>
#include <cmath>

using namespace eng;

namespace {

struct DriveWindow : WindowWorld {
    DriveWindow() {
        // The garage drive: the longest clock, on the hills.
        LockingManagementMountain::LevelNumberM = 29;
        replay::registerRecordedGame(engine);
        engine.loadSceneNow(content::GamePlayScene);
        frames(2);
        framesToTheStart<GameMaster>();
    }
    ~DriveWindow() { LockingManagementMountain::LevelNumberM = 1; }
    VehicleController& car() { return *engine.first<VehicleController>(); }
    // Game time without drawing (the window's own input would overwrite the axes).
    void drive(VehicleAxes axes, float seconds) {
        for (int i = 0; i < int(seconds * 60); ++i) {
            engine.input().vehicle() = axes;
            engine.frame(1.0f / 60.0f);
        }
    }
    std::vector<unsigned char> still() {
        host->step(0.0f, true);
        return host->capture();
    }
    std::vector<MeshRenderer*> shell() {
        SceneObject* body = car().object().findChild("Body");
        return body ? body->getComponentsInChildren<MeshRenderer>() : std::vector<MeshRenderer*>{};
    }
    // The slope (rows per column) of the top edge of what differs between two captures, fitted
    // across the middle of its width; the number of columns it found.
    std::pair<float, int> topEdgeSlope(const std::vector<unsigned char>& a,
                                       const std::vector<unsigned char>& b) {
        const int w = host->captureWidth(), h = host->captureHeight();
        std::vector<int> top(std::size_t(w), -1);
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y) {
                std::size_t i = (std::size_t(y) * w + x) * 4;
                if (std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) >
                    40) {
                    top[std::size_t(x)] = y;
                    break;
                }
            }
        int x0 = -1, x1 = -1;
        for (int x = 0; x < w; ++x)
            if (top[std::size_t(x)] >= 0) {
                if (x0 < 0) x0 = x;
                x1 = x;
            }
        if (x0 < 0 || x1 - x0 < 20) return {0.0f, 0};
        int m0 = x0 + (x1 - x0) / 5, m1 = x1 - (x1 - x0) / 5;
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        int n = 0;
        for (int x = m0; x <= m1; ++x)
            if (top[std::size_t(x)] >= 0) {
                sx += x, sy += top[std::size_t(x)], sxx += double(x) * x,
                    sxy += double(x) * top[std::size_t(x)];
                ++n;
            }
        double d = n * sxx - sx * sx;
        return {d != 0 ? float((n * sxy - sx * sy) / d) : 0.0f, n};
    }
};

} // namespace

TEST(DrivingWindow, TheBodyVisiblyRollsInAHardTurn) {
    OFFROAD_NEED_DISPLAY();
    DriveWindow w;
    ASSERT_TRUE(w.host->ok());
    auto* lean = w.car().object().getComponent<BodyLean>();
    ASSERT_NE(lean, nullptr);
    w.drive({0.0f, 1.0f, 0.0f, false}, 3.0f);
    w.drive({1.0f, 0.9f, 0.0f, false}, 1.4f);
    ASSERT_GT(std::abs(lean->roll()), 2.0f) << "leaning into the turn";

    // The same instant drawn with and without the body, then with the body held level.
    auto leaning = w.still();
    for (MeshRenderer* r : w.shell())
        r->setEnabled(false);
    auto without = w.still();
    for (MeshRenderer* r : w.shell())
        r->setEnabled(true);
    w.save("drive_hard_turn.png");
    lean->setEnabled(false);
    w.car().object().findChild("Body")->transform().setLocalRotation(glm::quat(1, 0, 0, 0));
    auto level = w.still();

    auto [tilted, n1] = w.topEdgeSlope(leaning, without);
    auto [flat, n2] = w.topEdgeSlope(level, without);
    std::printf("roof edge in a hard turn: %.3f rows per column leaning, %.3f held level (%d, %d columns)\n",
                tilted, flat, n1, n2);
    ASSERT_GT(n1, 30);
    ASSERT_GT(n2, 30);
    EXPECT_GT(std::abs(tilted - flat), 0.03f) << "the silhouette tilts by more than about 2 degrees";
}

TEST(DrivingWindow, ScreenshotsOfTheViewsAndASlideInTheDust) {
    OFFROAD_NEED_DISPLAY();
    DriveWindow w;
    ASSERT_TRUE(w.host->ok());
    auto* cam = w.engine.first<VehicleCamera>();
    ASSERT_NE(cam, nullptr);
    w.drive({0.0f, 1.0f, 0.0f, false}, 4.0f);
    const char* names[] = {"camera_near.png", "camera_far.png", "camera_bonnet.png"};
    for (int v = 0; v < 3; ++v) {
        cam->setView(v);
        w.drive({0.0f, 0.6f, 0.0f, false}, 0.5f);
        w.still();
        w.save(names[v]);
    }
    cam->setView(0);
    // A handbrake turn at speed: the rear steps out and throws dust.
    w.drive({0.0f, 1.0f, 0.0f, false}, 2.0f);
    w.drive({1.0f, 0.3f, 0.0f, true}, 0.7f);
    w.still();
    w.save("slide_dust.png");
}

// A drift held with opposite lock, as the player sees it: up to speed, a flick of the handbrake
// swings the tail out, then the throttle and counter-steer hold the rear sliding past the peak of
// its grip for a third of a second while the car still goes forwards.
TEST(DrivingWindow, ScreenshotOfADriftHeldWithCounterSteer) {
    OFFROAD_NEED_DISPLAY();
    DriveWindow w;
    ASSERT_TRUE(w.host->ok());
    VehicleController& car = w.car();
    auto rearSlip = [&] { return 0.5f * (car.wheels()[2]->slipAngle() + car.wheels()[3]->slipAngle()); };
    // Between where the body points and where it goes, in degrees.
    auto bodySlip = [&] {
        glm::vec3 f = car.transform().forward(), v = car.body()->velocity();
        glm::vec2 a = glm::normalize(glm::vec2(f.x, f.z)), b = glm::vec2(v.x, v.z);
        if (glm::length(b) < 1e-3f) return 0.0f;
        b = glm::normalize(b);
        return glm::degrees(std::acos(std::clamp(glm::dot(a, b), -1.0f, 1.0f)));
    };
    const float peak = car.def.rearTyre.peakSlipAngle;
    w.drive({0.0f, 1.0f, 0.0f, false}, 3.0f);
    w.drive({1.0f, 0.2f, 0.0f, true}, 0.35f);
    int held = 0;
    float widest = 0;
    for (int i = 0; i < 180 && held < 20; ++i) {
        w.drive({std::clamp(4.0f * rearSlip(), -1.0f, 1.0f), 0.7f, 0.0f, false}, 1.0f / 60.0f);
        const bool sliding =
            std::abs(rearSlip()) > 1.5f * peak && car.speed() > 8.0f && car.groundedWheels() == 4;
        held = sliding ? held + 1 : 0;
        if (sliding) widest = std::max(widest, bodySlip());
    }
    ASSERT_GE(held, 20) << "the rear slid past its peak for a third of a second";
    EXPECT_GT(widest, 10.0f) << "degrees between heading and travel: a drift, not a scrub";
    EXPECT_LT(widest, 70.0f) << "held, not spun";
    w.still();
    w.save("drift.png");
}
