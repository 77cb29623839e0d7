// The attempt's clock in the real scenes, headless: the start lights before it, a pause and an ad
// that cost nothing, ticks that end the attempt on its limit at any frame rate, a time driven that
// does not drift, and a vehicle put back on the route that pulls away as from a fresh start.
#include "TestScenes.h"
#include "content/LevelRun.h"
#include "platform/audio/AudioSource.h"
#include "platform/physics/Rigidbody.h"
#include "play/HudGuide.h"
#include "play/ResetToCheckpoint.h"
#include "play/StartLights.h"

#include <gtest/gtest.h>

namespace {

constexpr float kDt = 1.0f / 60.0f;

struct Level {
    eng::Engine engine;
    explicit Level(int level) {
        testscenes::resetStatics();
        testscenes::startLevel(engine, level);
        engine.frame(kDt);
    }
    ~Level() { testscenes::resetStatics(); }
    GameMaster& gm() { return *engine.first<GameMaster>(); }
    TimeCounter& countdown() { return *engine.first<TimeCounter>(); }
    eng::VehicleController& car() { return *engine.first<eng::VehicleController>(); }
    double secondsLeft() { return countdown().Minutes * 60.0 + countdown().Seconds; }
    // Real seconds of frames, whatever the time scale.
    void frames(double seconds, float dt = kDt) {
        for (double t = 0.0; t < seconds - 1e-9; t += dt)
            engine.frame(dt);
    }
    std::string text(const char* name) {
        eng::SceneObject* o = engine.findObject(name);
        return o ? o->getComponent<eng::Text>()->text : std::string("<") + name + " not shown>";
    }
};

} // namespace

// 3, 2, 1, go: a second of real time each with a sound, the vehicle held on its brakes while the
// autopilot already asks to drive, and the clock from the go, at any frame rate or time scale.
TEST(AttemptClock, TheStartLightsHoldTheVehicleAndTheClockForThreeSeconds) {
    struct Case {
        float dt;
        float timeScale;
    };
    for (Case c : {Case{1.0f / 60.0f, 1.0f}, Case{1.0f / 24.0f, 1.0f}, Case{1.0f / 144.0f, 1.0f},
                   Case{1.0f / 60.0f, 0.5f}}) {
        SCOPED_TRACE(::testing::Message() << "dt " << c.dt << ", time scale " << c.timeScale);
        Level l(1);
        ASSERT_TRUE(content::engageAutopilot(l.engine, 1));
        auto* lights = l.engine.first<StartLights>();
        ASSERT_NE(lights, nullptr);
        EXPECT_EQ(l.text("StartLightsText"), "3");
        const glm::vec3 spawn = l.car().transform().position();
        const double start = l.engine.time().unscaledTime;
        std::vector<std::pair<double, std::string>> seen{{0.0, "3"}};
        while (!l.gm().clockStarted() && l.engine.time().unscaledTime - start < 10.0) {
            l.engine.time().timeScale = c.timeScale;
            l.engine.frame(c.dt);
            const std::string shown = l.text("StartLightsText");
            if (seen.back().second != shown) seen.emplace_back(l.engine.time().unscaledTime - start, shown);
            if (l.gm().clockStarted()) break;
            EXPECT_TRUE(l.car().held);
            EXPECT_DOUBLE_EQ(l.gm().timeDriven(), 0.0);
        }
        ASSERT_TRUE(l.gm().clockStarted());
        EXPECT_FALSE(l.car().held);
        ASSERT_EQ(seen.size(), 4u);
        EXPECT_EQ(seen[1].second, "2");
        EXPECT_EQ(seen[2].second, "1");
        EXPECT_EQ(seen[3].second, "Go!");
        for (int k = 1; k <= 3; ++k)
            EXPECT_NEAR(seen[std::size_t(k)].first, k, c.dt + 1e-4) << "step " << k;
        EXPECT_LT(glm::distance(l.car().transform().position(), spawn), 0.3f) << "held where it stood";
        EXPECT_EQ(l.engine.findObject("StartLightsStep")->getComponent<eng::AudioSource>()->playCount(), 3);
        EXPECT_EQ(l.engine.findObject("StartLightsGo")->getComponent<eng::AudioSource>()->playCount(), 1);
        EXPECT_EQ(lights->steps(), 4);
        l.frames(2.0);
        EXPECT_GT(l.car().speed(), 2.0f) << "and off it goes";
        EXPECT_FALSE(l.engine.findObject("StartLightsText")) << "the go goes";
    }
}

// From the press of pause to the resume, the countdown, the time driven and the vehicle stand still:
// however long the pause, with the settings opened over it, with its video, and more than once.
TEST(AttemptClock, APauseCostsNoTimeAndMovesNothing) {
    struct Case {
        const char* what;
        double pausedSeconds;
        bool settings;
        int pauses;
    };
    for (Case c : {Case{"six seconds", 6.0, false, 1}, Case{"a short one", 0.5, false, 1},
                   Case{"with the settings", 6.0, true, 1}, Case{"two of them", 4.0, false, 2}}) {
        SCOPED_TRACE(c.what);
        Level l(2);
        ASSERT_TRUE(testscenes::runToTheStart(l.engine));
        ASSERT_TRUE(content::engageAutopilot(l.engine, 2));
        l.frames(1.4);
        for (int p = 0; p < c.pauses; ++p) {
            const double left = l.secondsLeft(), driven = l.gm().timeDriven(), clock = l.gm().TimeLeft;
            l.gm().PausedHere();
            const glm::vec3 at = l.car().transform().position();
            if (c.settings) {
                l.frames(1.0);
                l.gm().SettingClicked();
                l.frames(c.pausedSeconds / 2);
                l.gm().SettingBackClicked();
            }
            l.frames(c.pausedSeconds);
            ASSERT_TRUE(testscenes::runWhileAnAdShows(l.engine));
            EXPECT_EQ(l.secondsLeft(), left) << "pause " << p + 1;
            EXPECT_EQ(l.gm().timeDriven(), driven) << "pause " << p + 1;
            EXPECT_EQ(l.gm().TimeLeft, clock) << "pause " << p + 1;
            EXPECT_EQ(l.car().transform().position(), at) << "pause " << p + 1;
            l.gm().Resume();
            l.frames(1.0); // the pause's video may still come, and hold the level in its turn
            ASSERT_TRUE(testscenes::runWhileAnAdShows(l.engine));
            l.frames(0.5);
            EXPECT_GT(l.gm().timeDriven(), driven + 0.45) << "and on it goes";
        }
    }
}

// An interstitial over a level being driven holds it as a focus loss does: nothing of the drive goes
// on under it, and it goes on from there when the ad is gone.
TEST(AttemptClock, AFullScreenAdOverTheLevelHoldsIt) {
    Level l(1);
    ASSERT_TRUE(testscenes::runToTheStart(l.engine));
    ASSERT_TRUE(content::engageAutopilot(l.engine, 1));
    l.frames(2.0);
    for (int i = 0; i < 600 && !l.engine.ads().c().isAvailable(); ++i)
        l.engine.frame(kDt);
    ASSERT_TRUE(l.engine.ads().c().isAvailable());
    const double left = l.secondsLeft(), driven = l.gm().timeDriven(), game = l.engine.time().time;
    const glm::vec3 at = l.car().transform().position();
    l.engine.ads().c().show();
    int held = 0;
    while (l.engine.ads().shownAd() && held < 100000) {
        l.engine.frame(kDt);
        ++held;
        ASSERT_TRUE(l.engine.heldByAd());
    }
    EXPECT_GT(held * kDt, 2.5) << "the ad stayed up its time";
    EXPECT_EQ(l.secondsLeft(), left);
    EXPECT_EQ(l.gm().timeDriven(), driven);
    EXPECT_EQ(l.engine.time().time, game);
    EXPECT_EQ(l.car().transform().position(), at);
    l.frames(1.0);
    EXPECT_NEAR(l.gm().timeDriven(), driven + 1.0, 2 * kDt);
    EXPECT_GT(glm::distance(l.car().transform().position(), at), 1.0f);
}

// Each tick is scheduled from the clock's start, so a slow or uneven frame rate delays a tick by at
// most a frame and never adds up: with nobody driving, the attempt ends within a frame of the limit.
TEST(AttemptClock, TheCountdownEndsWithinAFrameOfTheLimitAtAnyFrameRate) {
    struct Case {
        const char* what;
        std::vector<float> frames; // repeated
    };
    for (const Case& c : {Case{"60 fps", {1.0f / 60.0f}}, Case{"24 fps", {1.0f / 24.0f}},
                          Case{"144 fps", {1.0f / 144.0f}}, Case{"uneven", {0.011f, 0.047f, 0.023f}}}) {
        SCOPED_TRACE(c.what);
        Level l(1); // 0:45
        ASSERT_TRUE(testscenes::runToTheStart(l.engine));
        float longest = 0.0f;
        for (std::size_t i = 0; l.gm().PanelName == "GamePlayPanel" && i < 100000; ++i) {
            const float dt = c.frames[i % c.frames.size()];
            longest = std::max(longest, dt);
            l.engine.frame(dt);
            if (l.gm().PanelName == "GamePlayPanel") {
                EXPECT_LT(l.gm().timeDriven(), 45.0);
            }
        }
        ASSERT_EQ(l.gm().PanelName, "GameOverPanel");
        EXPECT_GE(l.gm().timeDriven(), 45.0 - 1e-6);
        EXPECT_LE(l.gm().timeDriven(), 45.0 + longest + 1e-6);
        l.engine.frame(kDt);
        EXPECT_EQ(l.countdown().TimerText->text, "0:00");
    }
}

// A long drive sums its time as a double: 18,000 frames of 1/60 s are five minutes to the
// millisecond (a float's sum drifts by tens of them), on the HUD as in the time kept.
TEST(AttemptClock, TheTimeDrivenDoesNotDriftOverALongDrive) {
    Level l(29); // the garage drive: nine minutes
    ASSERT_TRUE(testscenes::runToTheStart(l.engine));
    for (int i = 0; i < 18000; ++i)
        l.engine.frame(kDt);
    EXPECT_NEAR(l.gm().timeDriven(), 18000.0 * double(kDt), 1e-6);
    EXPECT_EQ(l.engine.first<HudGuide>()->elapsedMs(), 300000);
    EXPECT_EQ(l.text("TimeDrivenText").substr(0, 7), "5:00.0 ");
    EXPECT_NEAR(l.gm().TimeLeft, 1000.0 - 300.0, 0.001);
}

// Put back on the route, the vehicle is in first gear at idle and pulls away as from a fresh start.
TEST(AttemptClock, AfterAResetTheGearboxIsInFirstAtIdle) {
    Level l(1);
    ASSERT_TRUE(testscenes::runToTheStart(l.engine));
    eng::VehicleController& car = l.car();
    auto pull = [&] {
        l.engine.input().vehicle() = eng::VehicleAxes{0.0f, 1.0f, 0.0f, false};
        l.frames(2.0);
        l.engine.input().vehicle() = {};
        return car.speed();
    };
    const float fresh = pull();
    l.frames(3.0);
    for (int i = 0; i < 600 && car.gear() < 3; ++i) {
        l.engine.input().vehicle() = eng::VehicleAxes{0.0f, 1.0f, 0.0f, false};
        l.engine.frame(kDt);
    }
    ASSERT_GE(car.gear(), 3) << "up through the gears first";
    l.engine.input().vehicle() = {};
    ASSERT_TRUE(l.engine.first<ResetToCheckpoint>()->ResetVehicle());
    EXPECT_EQ(car.gear(), 1);
    EXPECT_FLOAT_EQ(car.engineRpm(), car.def.idleRpm);
    l.frames(1.0); // settles on its springs
    EXPECT_EQ(car.gear(), 1);
    EXPECT_GT(pull(), 0.8f * fresh) << "as quick off the mark as at the start";
}
