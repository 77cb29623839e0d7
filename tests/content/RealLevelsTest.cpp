// The real driving scenes with the real vehicles: every level can be won in time by the autopilot,
// one attempt runs step by step, water ends an attempt, and pause holds the vehicle.
#include "../play/TestScenes.h"
#include "ads/AdManager.h"
#include "ads/AdsManager1.h"
#include "content/DrivingScene.h"
#include "content/LevelRun.h"
#include "content/Scenes.h"
#include "data/LevelTable.h"
#include "data/VehicleCatalogue.h"
#include "menus/LockingManagementMountain.h"
#include "platform/audio/AudioSource.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/Ui.h"
#include "platform/vehicle/Autopilot.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/WheelProbe.h"
#include "play/ChekpointHandler.h"
#include "play/GameMaster.h"
#include "play/TimeCounter.h"
#include "progress/ScoreManager.h"
#include "replay/RecordedGame.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>

using namespace eng;

namespace {

using testscenes::resetStatics;

// A game booted through its splash (so the ad components exist), then put on `level`.
struct Game {
    Engine engine;
    explicit Game(int level, int vehicle = 0) {
        resetStatics();
        testscenes::startLevel(engine, level, vehicle);
    }
    ~Game() { resetStatics(); }
    GameMaster& gm() { return *engine.first<GameMaster>(); }
    VehicleController* vehicle() { return engine.first<VehicleController>(); }
    void run(double s) { engine.runGameSeconds(s); }
};

struct LevelCase {
    int level;
    int vehicle;
};

std::string caseName(const ::testing::TestParamInfo<LevelCase>& info) {
    return "Level" + std::to_string(info.param.level) + "Vehicle" + std::to_string(info.param.vehicle);
}

// Level, limit, autopilot time and share of the limit, printed as a table when the suite ends (all of
// it when the suite runs in one process: `offroad_tests --gtest_filter='RealScenes/*'`).
struct TimeRow {
    int level, vehicle, limit;
    double seconds;
    int checkpoints;
};

class AutopilotWins : public ::testing::TestWithParam<LevelCase> {
  public:
    static std::vector<TimeRow>& rows() {
        static std::vector<TimeRow> r;
        return r;
    }
    static void TearDownTestSuite() {
        if (rows().empty()) return;
        std::printf("\n| level | vehicle | limit (s) | autopilot (s) | share | checkpoints |\n");
        std::printf("|---|---|---|---|---|---|\n");
        for (const TimeRow& r : rows())
            std::printf("| %d | %d | %d | %.1f | %.0f %% | %d |\n", r.level, r.vehicle, r.limit, r.seconds,
                        100.0 * r.seconds / r.limit, r.checkpoints);
        rows().clear();
    }
};

std::vector<LevelCase> cases() {
    std::vector<LevelCase> out;
    for (int level = 1; level <= data::garageDrive(); ++level)
        out.push_back({level, 0});
    // One level with each of the other vehicles, in each kind of scene.
    for (int v = 1; v < data::vehicleCount(); ++v)
        out.push_back({v % 2 ? 8 : 22, v});
    return out;
}

} // namespace

TEST_P(AutopilotWins, WithinNinetyPercentOfTheLimit) {
    const LevelCase c = GetParam();
    Game game(c.level, c.vehicle);
    const int limit = content::timeLimitSeconds(c.level);
    ASSERT_GT(limit, 0);
    auto outcome = content::driveLevel(game.engine, c.level, limit + 10.0);
    EXPECT_TRUE(outcome.won) << "level " << c.level << " vehicle " << c.vehicle << " after "
                             << outcome.seconds << " s";
    EXPECT_LE(outcome.seconds, 0.9 * limit) << "level " << c.level;
    AutopilotWins::rows().push_back({c.level, c.vehicle, limit, outcome.seconds, outcome.checkpoints});
    if (c.level <= data::lastLevel() && c.vehicle == 0) {
        // A real drive: neither a formality nor a scramble, and led by the checkpoints. The autopilot
        // drives as a strong player does, so the limit leaves an ordinary player room.
        EXPECT_GE(outcome.seconds, 0.3 * limit) << "level " << c.level;
        EXPECT_LE(outcome.seconds, 0.81 * limit) << "level " << c.level;
        EXPECT_GE(outcome.checkpoints, 5) << "level " << c.level;
        // The medal times follow from this drive: it earns at least silver.
        EXPECT_LE(outcome.seconds * 1000.0, data::findLevel(c.level)->medals.silver) << "level " << c.level;
    }
    auto* pilot = game.vehicle() ? game.vehicle()->object().getComponent<Autopilot>() : nullptr;
    ASSERT_NE(pilot, nullptr);
    EXPECT_EQ(pilot->resets(), 0) << "the autopilot had to put the vehicle back upright";
}

INSTANTIATE_TEST_SUITE_P(RealScenes, AutopilotWins, ::testing::ValuesIn(cases()), caseName);

// The autopilot's table across the levels with the default vehicle, printed with the share of the
// limit it needs and the flights over the crests and kickers: every level has at least 5
// checkpoints, throws the car at least twice for 0.3 s or more, and lands it on its wheels every
// time, compressing its springs. The share climbs from about half the limit on level 1 to 75-80 % on
// the last four, in steps a player feels: each level more than 2 points harder or easier than the one
// before, unless its file says why.
TEST(RealLevel, EveryLevelThrowsTheCarAndLandsItOnItsWheels) {
    struct Row {
        int level;
        double share;
        int checkpoints, flights, upsideDown;
        float longest, deepest;
    };
    std::vector<Row> rows;
    for (int level = 1; level <= data::lastLevel(); ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const data::Level& l = *data::findLevel(level);
        Game game(level);
        Row r{level, 0.0, 0, 0, 0, 0.0f, 1e9f};
        int seen = 0;
        auto outcome = content::driveLevel(game.engine, level, l.limitSeconds() + 10.0, {}, -1, [&] {
            VehicleController* car = game.vehicle();
            if (!car) return;
            for (WheelProbe* w : car->wheels())
                if (w->isGrounded())
                    r.deepest = std::min(r.deepest, w->suspensionLength() / w->suspensionRestLength);
            if (car->landings() == seen) return;
            seen = car->landings();
            r.longest = std::max(r.longest, car->lastAirTime());
            r.flights += car->lastAirTime() >= 0.3f ? 1 : 0;
            r.upsideDown += car->landedUpright() ? 0 : 1;
        });
        ASSERT_TRUE(outcome.won);
        r.share = outcome.seconds / l.limitSeconds();
        r.checkpoints = outcome.checkpoints;
        rows.push_back(r);
        EXPECT_GE(r.checkpoints, 5);
        EXPECT_GE(r.flights, 2) << "flights of 0.3 s or more";
        EXPECT_EQ(r.upsideDown, 0) << "landings on the roof or side";
        EXPECT_LT(r.deepest, 0.6f) << "a landing compresses the springs";
    }
    std::printf("\n| level | share of the limit | checkpoints | airborne 0.3 s or more | longest (s) | "
                "springs down to |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const Row& r : rows)
        std::printf("| %d | %.1f %% | %d | %d | %.2f | %.0f %% |\n", r.level, 100.0 * r.share, r.checkpoints,
                    r.flights, r.longest, 100.0f * r.deepest);
    ASSERT_EQ(rows.size(), std::size_t(data::lastLevel()));
    EXPECT_GE(rows.front().share, 0.45);
    EXPECT_LE(rows.front().share, 0.55);
    for (std::size_t i = rows.size() - 4; i < rows.size(); ++i) {
        EXPECT_GE(rows[i].share, 0.75) << "level " << rows[i].level;
        EXPECT_LE(rows[i].share, 0.80) << "level " << rows[i].level;
    }
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (!data::findLevel(rows[i].level)->difficultyNote.empty()) continue;
        EXPECT_GT(std::abs(rows[i].share - rows[i - 1].share), 0.02)
            << "level " << rows[i].level << " is as hard as the one before and its file does not say why";
    }
    // The trend climbs through the breathers: each quarter of the levels is harder on the whole than
    // the quarter before.
    const std::size_t quarter = rows.size() / 4;
    double before = 0.0;
    for (std::size_t q = 0; q < 4; ++q) {
        double sum = 0.0;
        for (std::size_t i = q * quarter; i < (q + 1) * quarter; ++i)
            sum += rows[i].share;
        EXPECT_GT(sum / quarter, before + 0.03) << "quarter " << q + 1;
        before = sum / quarter;
    }
}

// Overview steps 2-8 in the real "GamePlay": level 5.
TEST(RealLevel, LevelFiveStepByStep) {
    Game game(5);
    game.engine.runFrames(1);
    GameMaster& gm = game.gm();
    EXPECT_EQ(gm.level, 5);
    EXPECT_EQ(gm.PanelName, "GamePlayPanel");
    EXPECT_EQ(game.engine.time().timeScale, 1.0f);
    auto& cp = *game.engine.first<ChekpointHandler>();
    EXPECT_EQ(cp.currentPoint, 49);
    auto& timer = *game.engine.first<TimeCounter>();
    EXPECT_EQ(timer.Minutes, 1.0f);
    EXPECT_EQ(timer.Seconds, 30.0f);
    SceneObject* start = game.engine.findObject("Spawn " + std::to_string(data::findLevel(5)->spawnEntry));
    SceneObject* end =
        game.engine.findObject("Spawn " + std::to_string(data::findLevel(5)->destinationEntry));
    ASSERT_TRUE(start && end && game.vehicle());
    EXPECT_LT(glm::distance(game.vehicle()->transform().position(), start->transform().position()), 1.5f);
    SceneObject* dest = game.engine.findTagged("Destination");
    ASSERT_NE(dest, nullptr);
    EXPECT_LT(glm::distance(dest->transform().position(), end->transform().position()), 0.01f);

    // Drive it: every checkpoint pays 20 and the balance is stored at once.
    int lastPoint = cp.currentPoint, passes = 0;
    content::engageAutopilot(game.engine, 5);
    for (int i = 0; i < 60 * 90 && gm.PanelName == "GamePlayPanel"; ++i) {
        game.engine.frame(1.0f / 60);
        if (cp.currentPoint != lastPoint) {
            ++passes;
            lastPoint = cp.currentPoint;
            EXPECT_EQ(game.engine.prefs().getInt("HightScore"), ScoreManager::Instance(game.engine)->score);
        }
    }
    EXPECT_EQ(passes, data::findLevel(5)->checkpoints);
    EXPECT_EQ(gm.PanelName, "LevelCompletPanel");
    game.engine.frame(1.0f / 60);
    EXPECT_EQ(game.engine.prefs().getInt("ML6"), 1);
    for (AudioSource* s : game.engine.all<AudioSource>())
        EXPECT_TRUE(s->mute) << s->object().name;
    game.run(3.0);
    EXPECT_NEAR(game.engine.time().timeScale, 0.01f, 1e-6f);

    // Next: the same scene again, level 6.
    ASSERT_TRUE(pressButton(game.engine, "NextButton"));
    game.engine.runFrames(10);
    EXPECT_EQ(LockingManagementMountain::LevelNumberM, 6);
    EXPECT_EQ(game.engine.activeScene().name(), content::GamePlayScene);
    EXPECT_EQ(game.engine.first<ChekpointHandler>()->currentPoint, 56);

    // Restart keeps the level; the main-menu button reaches "MainMenu" through the ad break.
    ASSERT_TRUE(pressButton(game.engine, "PauseButton"));
    game.engine.runFrames(1); // the pause panel shows on the controller's next frame
    ASSERT_TRUE(pressButton(game.engine, "PauseRestartButton"));
    int loads = game.engine.sceneLoads();
    game.engine.runFrames(10);
    EXPECT_EQ(game.engine.sceneLoads(), loads + 1);
    EXPECT_EQ(game.engine.activeScene().name(), content::GamePlayScene);
    EXPECT_EQ(LockingManagementMountain::LevelNumberM, 6);
    ASSERT_TRUE(pressButton(game.engine, "PauseButton"));
    game.engine.runFrames(1);
    ASSERT_TRUE(pressButton(game.engine, "PauseMenuButton"));
    game.run(4.5);
    EXPECT_EQ(game.engine.activeScene().name(), content::MainMenuScene);
}

TEST(RealLevel, DrivingIntoALakeEndsTheAttempt) {
    Game game(3);
    game.engine.runFrames(1);
    const auto& t = content::groundFor(content::DrivingKind::Hills, 3);
    ASSERT_FALSE(t.lakes.empty());
    // Steer for the nearest lake.
    glm::vec3 at = game.vehicle()->transform().position();
    const content::Lake* lake = &t.lakes[0];
    for (auto& l : t.lakes)
        if (glm::distance(l.centre, at) < glm::distance(lake->centre, at)) lake = &l;
    auto& pilot = game.vehicle()->object().addComponent<Autopilot>();
    pilot.setRoute({lake->centre}, lake->centre);
    bool slowed = false;
    for (int i = 0; i < 60 * 120 && game.gm().PanelName != "GameOverPanel"; ++i) {
        game.engine.frame(1.0f / 60);
        if (std::abs(game.engine.time().timeScale - 0.2f) < 1e-6f) slowed = true;
    }
    EXPECT_TRUE(slowed) << "water slows the game to 0.2";
    EXPECT_EQ(game.gm().PanelName, "GameOverPanel");
}

TEST(RealLevel, PauseHoldsTheVehicleAndResumeDrivesOn) {
    Game game(8);
    game.engine.runFrames(1);
    content::engageAutopilot(game.engine, 8);
    game.run(5.0);
    VehicleController* v = game.vehicle();
    ASSERT_GT(v->speed(), 3.0f);
    ASSERT_TRUE(pressButton(game.engine, "PauseButton"));
    game.engine.runFrames(1);
    glm::vec3 held = v->transform().position();
    EXPECT_TRUE(v->object().getComponent<Rigidbody>()->isKinematic());
    game.run(2.0);
    EXPECT_LT(glm::distance(v->transform().position(), held), 1e-3f);
    ASSERT_TRUE(pressButton(game.engine, "ResumeButton"));
    game.engine.runFrames(1);
    EXPECT_LT(glm::distance(v->transform().position(), held), 0.2f) << "no jump on release";
    game.engine.time().timeScale = 1.0f; // the pause sequence's last step slows the game; put it back
    game.run(3.0);
    EXPECT_GT(glm::distance(v->transform().position(), held), 3.0f) << "drives on";
}

// Same seed, same inputs, same drive: the pose after a stretch of level 8 is the same to the bit.
TEST(RealLevel, DrivingIsDeterministic) {
    auto poseHash = [] {
        Game game(8);
        game.engine.runFrames(1);
        content::engageAutopilot(game.engine, 8);
        for (int i = 0; i < 60 * 12; ++i)
            game.engine.frame(1.0f / 60);
        glm::vec3 p = game.vehicle()->transform().position();
        glm::quat q = game.vehicle()->transform().rotation();
        std::size_t h = 0;
        for (float f : {p.x, p.y, p.z, q.w, q.x, q.y, q.z})
            h = h * 1000003u ^ std::hash<float>{}(f);
        return h;
    };
    EXPECT_EQ(poseHash(), poseHash());
}

// The free drive on the hills puts the car chosen in the showroom at the start.
TEST(RealLevel, HillSpawnsTheShowroomsChoice) {
    resetStatics();
    Engine engine;
    replay::registerRecordedGame(engine);
    engine.prefs().setInt("CarIndex", 3);
    engine.loadSceneNow(content::HillScene);
    engine.runFrames(2);
    auto* car = engine.first<VehicleController>();
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->object().name, "Dunehopper");
    resetStatics();
}
