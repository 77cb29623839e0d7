// One attempt at level 5, from the scene load after the level button to the player's choice at the end:
// the controller's start, the route's table entry, the spawn, paid checkpoints saved at once, the end
// of the attempt, the end panel with its unlock, and each of the three ways on.
#include "TestScenes.h"
#include "platform/adnet/AdNetworks.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// GoalCheck wins by leading the checkpoint up to the destination, FinishLine by putting the
// vehicle on the destination itself.
enum class Ending { GoalCheck, FinishLine };
enum class Choice { Next, Restart, MenuBack };

struct Attempt {
    Ending ending;
    Choice choice;
};

void PrintTo(const Attempt& a, std::ostream* os) {
    *os << (a.ending == Ending::GoalCheck ? "goal check" : "finish line") << ", then "
        << (a.choice == Choice::Next      ? "next"
            : a.choice == Choice::Restart ? "restart"
                                          : "main menu");
}

// Serves both as the suffix of the test's name and as part of the temporary directory's.
// GoogleTest accepts only letters, digits and underscores here and needs each suffix to be unique;
// the six combinations give names such as GoalCheckThenNext.
std::string name(const ::testing::TestParamInfo<Attempt>& info) {
    std::string s = info.param.ending == Ending::GoalCheck ? "GoalCheck" : "FinishLine";
    switch (info.param.choice) {
    case Choice::Next:
        return s + "ThenNext";
    case Choice::Restart:
        return s + "ThenRestart";
    case Choice::MenuBack:
        return s + "ThenMenuBack";
    }
    return s;
}

class LevelAttemptTest : public ::testing::TestWithParam<Attempt> {
  protected:
    void SetUp() override {
        // Statics outlive a test, so the level number and the score and ad state are reset here
        // against earlier tests and in TearDown for later ones.
        testscenes::resetStatics();
        dir_ = fs::temp_directory_path() /
               ("attempt-" + std::to_string(::getpid()) + "-" + name({GetParam(), 0}));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        testscenes::resetStatics();
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

} // namespace

TEST_P(LevelAttemptTest, Level5FromStartToTheNextScene) {
    const Attempt attempt = GetParam();
    eng::Log storeLog;
    eng::EngineConfig config;
    config.prefs = eng::PrefsStore::open(dir_ / eng::PrefsStore::kFileName, storeLog);
    eng::Engine engine(std::move(config));
    ASSERT_TRUE(engine.prefs().onDisk());

    // A returning player: switches on, the second vehicle chosen, coins in both balances.
    engine.prefs().setString("MusicOn", "True");
    engine.prefs().setString("SoundOn", "True");
    engine.prefs().setInt("currentVehicle", 1);
    engine.prefs().setInt("HightScore", 100);
    engine.prefs().setInt("PlayerCoins", 40);

    testscenes::Layout layout;
    layout.waypoints = 60;
    testscenes::registerLevelScenes(engine, layout);
    ASSERT_EQ(engine.sceneIndex("MainMenu"), 0);
    ASSERT_EQ(engine.sceneIndex("GamePlay"), 1);

    // The level button set the level; the ad break loaded the scene.
    LockingManagementMountain::LevelNumberM = 5;
    engine.loadSceneNow("GamePlay");

    // 2. The controller: switches, normal time, then the ad networks, the level and the play panel.
    auto* music = engine.findObject("GameManager")->getComponent<eng::AudioSource>();
    EXPECT_TRUE(music->isPlaying());
    EXPECT_EQ(engine.time().timeScale, 1.0f);
    engine.frame(1.0f / 60.0f);
    auto v = testscenes::LevelView::find(engine);
    EXPECT_EQ(v.gm->level, 5);
    EXPECT_EQ(v.gm->PanelName, "GamePlayPanel");
    EXPECT_TRUE(engine.ads().b().isInitialized());
    EXPECT_TRUE(engine.ads().c().isStarted());
    EXPECT_TRUE(engine.findObject("GamePlayPanel"));

    // 3. The table: waypoint 49, 1:30.
    EXPECT_EQ(v.checkpoint->currentPoint, 49);
    EXPECT_EQ(v.checkpoint->transform().position(), testscenes::waypointPosition(layout, 49));
    engine.frame(0.0f);
    EXPECT_EQ(testscenes::text(engine, "TimerText"), "1:30");

    // 4. The chosen vehicle at entry 4, the destination on entry 20 (level 5's end), the camera on the
    // vehicle.
    ASSERT_TRUE(v.vehicle);
    EXPECT_EQ(v.vehicle->name, "Vehicle1");
    EXPECT_EQ(v.vehicle->transform().position(), testscenes::spawnPosition(layout, 4));
    eng::SceneObject& destination = *engine.findObject("Destination");
    EXPECT_EQ(destination.transform().position(), testscenes::spawnPosition(layout, 20));
    EXPECT_EQ(engine.first<eng::VehicleCamera>()->target(), v.vehicle);

    // 5. The scoring chain pays 50 on the way; checkpoints pay 20 each, shown and committed to disk at
    // once.
    int expected = 100;
    testscenes::moveTo(engine, *v.vehicle, v.chain->transform().position());
    testscenes::moveTo(engine, *v.vehicle, v.chain->transform().position() + glm::vec3(0, 0, 20));
    expected += 50;
    EXPECT_EQ(engine.prefs().getInt("HightScore"), expected);
    const int passes = attempt.ending == Ending::GoalCheck ? 6 : 2;
    // The test's route is shorter than the level's: its finish asks for the gates passed here.
    v.checkpoint->required = v.checkpoint->passes + passes;
    for (int i = 0; i < passes; ++i) {
        const auto commits = engine.prefs().commitCount();
        testscenes::moveTo(engine, *v.vehicle, v.checkpoint->transform().position());
        expected += 20;
        EXPECT_EQ(v.counter->score, expected);
        EXPECT_EQ(engine.prefs().getInt("HightScore"), expected);
        EXPECT_GT(engine.prefs().commitCount(), commits) << "saved with the pass, not later";
        EXPECT_EQ(testscenes::text(engine, "CoinsText"), std::to_string(expected));
        EXPECT_EQ(v.checkpoint->currentPoint, 50 + i);
        if (i + 1 < passes) testscenes::physicsSteps(engine, 1);
    }
    // 6. The attempt is won.
    if (attempt.ending == Ending::GoalCheck) {
        // The checkpoint's hop onto waypoint 55 brings the destination into its volume, 5 units away.
        testscenes::physicsSteps(engine, 1);
        EXPECT_EQ(engine.log().count("Enter"), 1u);
        EXPECT_LT(v.spawner->distance, 10.0f);
        EXPECT_EQ(engine.time().timeScale, 0.5f);
        engine.runGameSeconds(2.0 - 0.01);
        EXPECT_EQ(v.gm->PanelName, "GamePlayPanel");
        engine.runGameSeconds(0.02);
        EXPECT_EQ(engine.prefs().getInt("PlayerCoins"), 40) << "only the finish line pays into this balance";
    } else {
        testscenes::moveTo(engine, *v.vehicle, destination.transform().position());
        EXPECT_EQ(engine.log().count("Enter"), 1u);
        EXPECT_EQ(engine.time().timeScale, 0.5f);
        EXPECT_EQ(engine.prefs().getInt("PlayerCoins"), 50);
        EXPECT_FALSE(engine.findObject("Checkpoints"));
        engine.runGameSeconds(1.0 - 0.01);
        EXPECT_EQ(v.gm->PanelName, "GamePlayPanel");
        engine.runGameSeconds(0.02);
    }
    ASSERT_EQ(v.gm->PanelName, "LevelCompletPanel");

    // 7. The end panel, silence, level 6 unlocked, a video, then the game almost still.
    engine.frame(1.0f / 60.0f);
    EXPECT_TRUE(engine.findObject("LevelCompletPanel"));
    EXPECT_FALSE(engine.findObject("GamePlayPanel"));
    for (auto* s : engine.all<eng::AudioSource>())
        EXPECT_TRUE(s->mute) << s->object().name;
    EXPECT_EQ(engine.prefs().getInt("ML6"), 1);
    EXPECT_FALSE(engine.prefs().hasKey("ML7"));
    engine.runFrames(180, 1.0f / 60.0f);
    EXPECT_EQ(engine.ads().b().counters().adsShown, 1);
    EXPECT_FLOAT_EQ(engine.time().timeScale, 0.01f);
    EXPECT_FALSE(engine.findObject("LoadingSplash"));

    // 8. The player's choice, once the video is gone (nothing under it is reached).
    ASSERT_TRUE(testscenes::runWhileAnAdShows(engine));
    eng::Ref<GameMaster> old = v.gm;
    switch (attempt.choice) {
    case Choice::Next: {
        ASSERT_TRUE(eng::pressButton(engine, "NextButton"));
        EXPECT_EQ(LockingManagementMountain::LevelNumberM, 6);
        engine.runFrames(5, 1.0f / 60.0f);
        EXPECT_FALSE(old);
        EXPECT_EQ(engine.activeScene().name(), "GamePlay");
        engine.frame(1.0f / 60.0f);
        auto next = testscenes::LevelView::find(engine);
        EXPECT_EQ(next.gm->level, 6);
        EXPECT_EQ(next.checkpoint->currentPoint, 56);
        EXPECT_EQ(next.clock->Minutes, 1);
        EXPECT_EQ(next.clock->Seconds, 15);
        ASSERT_TRUE(next.vehicle);
        EXPECT_EQ(next.vehicle->transform().position(), testscenes::spawnPosition(layout, 5));
        EXPECT_EQ(next.counter->score, expected) << "the balance carries over";
        engine.runFrames(300, 1.0f / 60.0f);
        EXPECT_EQ(engine.sceneLoads(), 2) << "the old ad break died with its scene";
        break;
    }
    case Choice::Restart: {
        ASSERT_TRUE(eng::pressButton(engine, "CompleteRestartButton"));
        engine.runFrames(5, 1.0f / 60.0f);
        EXPECT_FALSE(old);
        EXPECT_EQ(engine.activeScene().name(), "GamePlay");
        engine.frame(1.0f / 60.0f);
        auto again = testscenes::LevelView::find(engine);
        EXPECT_EQ(again.gm->level, 5);
        EXPECT_EQ(again.checkpoint->currentPoint, 49);
        EXPECT_EQ(engine.time().timeScale, 1.0f);
        break;
    }
    case Choice::MenuBack: {
        ASSERT_TRUE(eng::pressButton(engine, "CompleteMenuButton"));
        EXPECT_EQ(engine.time().timeScale, 1.0f);
        EXPECT_TRUE(engine.findObject("LoadingSplash"));
        engine.runGameSeconds(4.0 - 0.05);
        EXPECT_EQ(engine.activeScene().name(), "GamePlay");
        engine.runGameSeconds(0.1);
        EXPECT_EQ(engine.activeScene().name(), "MainMenu");
        EXPECT_EQ(engine.ads().a().interstitialCounters().showsRequested, 1);
        break;
    }
    }
    EXPECT_FALSE(engine.log().containsSubstring("Exception"));
    EXPECT_FALSE(engine.log().containsSubstring("Scene load failed"));
}

// The empty prefix leaves the suite's name bare, and the last argument supplies the suffixes. Both
// endings are paired with all three choices.
INSTANTIATE_TEST_SUITE_P(, LevelAttemptTest,
                         ::testing::Values(Attempt{Ending::GoalCheck, Choice::Next},
                                           Attempt{Ending::GoalCheck, Choice::Restart},
                                           Attempt{Ending::GoalCheck, Choice::MenuBack},
                                           Attempt{Ending::FinishLine, Choice::Next},
                                           Attempt{Ending::FinishLine, Choice::Restart},
                                           Attempt{Ending::FinishLine, Choice::MenuBack}),
                         name);
