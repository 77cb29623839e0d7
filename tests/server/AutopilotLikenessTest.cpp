// The server's second look at a run's driver: a run whose flag says a player drove it, but whose
// inputs follow the autopilot's own run of the level and vehicle, is the autopilot's. The tolerance
// must take the autopilot at another frame rate, and let a player on the keys through.
#include "../replay/ReplayTestSupport.h"
#include "platform/vehicle/VehicleController.h"
#include "replay/GoldRun.h"
#include "replay/RecordedGame.h"
#include "server/GameRules.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Level 1 in vehicle 0 at frames of `dt`; with `keys`, what the autopilot wants is pressed as a player
// on a keyboard would: full left, full right or straight, the pedal down or up.
replay::Replay drive(float dt, bool keys) {
    replaytest::resetStatics();
    replay::Replay out;
    {
        eng::Engine engine;
        replay::registerRecordedGame(engine);
        engine.prefs().setInt("currentVehicle", 0);
        LockingManagementMountain::LevelNumberM = 1;
        engine.loadSceneNow(content::sceneForLevel(1));
        auto* rec = engine.first<ReplayRecorder>();
        bool engaged = false;
        for (int f = 0; f < int(60.0 / dt) && rec && !rec->finished(); ++f) {
            if (auto* car = engine.first<eng::VehicleController>(); car && keys && engaged) {
                car->autopilot = false;
                const eng::VehicleAxes want = car->autopilotInput();
                eng::VehicleAxes& k = engine.input().vehicle();
                k.steer = want.steer > 0.3f ? 1.0f : want.steer < -0.3f ? -1.0f : 0.0f;
                k.throttle = want.throttle > 0.2f ? 1.0f : want.throttle < -0.2f ? -1.0f : 0.0f;
                k.brake = want.brake > 0.3f ? 1.0f : 0.0f;
                k.handbrake = false;
            }
            engine.frame(dt);
            if (!engaged) engaged = content::engageAutopilot(engine, 1);
            if (auto* car = engine.first<eng::VehicleController>(); car && keys && engaged)
                car->autopilot = true;
        }
        if (rec) out = rec->snapshot();
    }
    replaytest::resetStatics();
    return out;
}

} // namespace

TEST(AutopilotLikeness, TheAutopilotAtAnyFrameRateFollowsItsOwnRunAndAPlayerOnTheKeysDoesNot) {
    auto pilot = replay::recordAutopilotRun(1, 0);
    ASSERT_TRUE(pilot);
    struct Case {
        const char* what;
        replay::Replay run;
        bool follows;
    };
    const Case cases[] = {
        {"its own run, the flag cleared", *pilot, true},
        {"the autopilot at 50 frames a second", drive(1.0f / 50.0f, false), true},
        {"the autopilot at 144 frames a second", drive(1.0f / 144.0f, false), true},
        {"a player on the keys", drive(1.0f / 60.0f, true), false},
    };
    for (const Case& c : cases) {
        const double share = server::autopilotLikeness(c.run, *pilot);
        RecordProperty(c.what, std::to_string(share));
        std::printf("%-40s follows %.3f of its time\n", c.what, share);
        EXPECT_EQ(share >= server::kFollowShare, c.follows) << c.what << ": " << share;
    }
}
