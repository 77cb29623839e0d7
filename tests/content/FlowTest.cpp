// The whole game over its real scenes, headless, from a fresh store: what a player does from the
// boot splash on.
#include "../play/TestScenes.h"
#include "KeyPlayer.h"
#include "ads/AdManager.h"
#include "ads/AdsManager1.h"
#include "content/LevelRun.h"
#include "content/Scenes.h"
#include "data/Names.h"
#include "menus/LockingManagementMountain.h"
#include "platform/audio/AudioSource.h"
#include "platform/ui/Ui.h"
#include "platform/vehicle/VehicleController.h"
#include "play/GameMaster.h"
#include "progress/ScoreManager.h"
#include "replay/RecordedGame.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace eng;
namespace fs = std::filesystem;

namespace {

using testscenes::resetStatics;

struct FlowTest : ::testing::Test {
    fs::path dir;
    std::unique_ptr<Engine> engine;

    void SetUp() override {
        resetStatics();
        dir = fs::temp_directory_path() / ("offroad-flow-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        engine.reset();
        resetStatics();
        fs::remove_all(dir);
    }
    // A new process of the game on the same saves.
    void start() {
        engine.reset();
        resetStatics();
        EngineConfig c;
        c.prefs = PrefsStore::open(dir / PrefsStore::kFileName, bootLog);
        engine = std::make_unique<Engine>(std::move(c));
        replay::registerRecordedGame(*engine);
        engine->loadSceneNow(content::SplashScene);
    }
    void run(double s) { engine->runGameSeconds(s); }
    bool waitFor(const std::string& scene, double s = 10) {
        for (double t = 0; t < s && engine->activeScene().name() != scene; t += 0.1)
            run(0.1);
        return engine->activeScene().name() == scene;
    }
    void press(const std::string& name) {
        ASSERT_TRUE(pressButton(*engine, name)) << name;
        run(0.05);
    }
    std::vector<bool> openLevels() {
        std::vector<bool> open;
        for (auto& o : engine->first<LockingManagementMountain>()->LevelsNo)
            open.push_back(o && o->switchedOn());
        return open;
    }
    void toMainMenu() {
        start();
        ASSERT_TRUE(waitFor(content::MainMenuScene, 6.5));
        run(0.2);
    }
    Log bootLog;
};

} // namespace

TEST_F(FlowTest, BootToALevelWonAndBackWithTheNextLevelOpen) {
    start();
    // Still on the splash at 5.9 s and on the menu by about 6.4 s: the two checks bracket the 6 s
    // wait from both sides.
    run(5.9);
    EXPECT_EQ(engine->activeScene().name(), content::SplashScene);
    ASSERT_TRUE(waitFor(content::MainMenuScene, 0.5)) << "the menu follows the splash after 6 s";
    press("LevelsButton");
    EXPECT_EQ(openLevels(), std::vector<bool>(27, false)) << "a fresh install shows 2 to 28 locked";
    press("Level1Button");
    ASSERT_TRUE(waitFor(content::GamePlayScene, 4.5));
    auto outcome = content::driveLevel(*engine, 1, 60);
    ASSERT_TRUE(outcome.won);
    run(0.1);
    press("CompleteMenuButton");
    ASSERT_TRUE(waitFor(content::MainMenuScene, 4.5));
    run(0.1);
    press("LevelsButton");
    auto open = openLevels();
    EXPECT_TRUE(open[0]) << "level 2 opens";
    // Exactly one entry may be open, so a win that unlocked more than the next level would fail
    // here.
    EXPECT_EQ(std::count(open.begin(), open.end(), true), 1);
}

TEST_F(FlowTest, EarnCoinsBuyTheSecondVehicleAndTakeItOnTheGarageDrive) {
    toMainMenu();
    press("LevelsButton");
    press("Level1Button");
    ASSERT_TRUE(waitFor(content::GamePlayScene, 4.5));
    ASSERT_TRUE(content::driveLevel(*engine, 1, 60).won);
    int earned = engine->prefs().getInt("HightScore");
    EXPECT_GT(earned, 0);
    run(0.1);
    press("CompleteMenuButton");
    ASSERT_TRUE(waitFor(content::MainMenuScene, 4.5));
    run(0.1);
    while (ScoreManager::Instance(*engine)->score < 1000)
        press("FreeCoinsButton");
    int coins = ScoreManager::Instance(*engine)->score;
    press("GarageButton");
    press("NextVehicleButton");
    press("BuyButton");
    run(0.1);
    EXPECT_EQ(engine->prefs().getInt("HightScore"), coins - 1000);
    EXPECT_TRUE(engine->prefs().hasKey("currentVehicle1"));
    press("PlayButton");
    ASSERT_TRUE(waitFor(content::GamePlayScene, 4.5));
    run(0.1);
    EXPECT_EQ(LockingManagementMountain::LevelNumberM, 29);
    auto* vehicle = engine->first<VehicleController>();
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ(vehicle->object().name, "Furrow");
}

TEST_F(FlowTest, NextAfterLevelFourteenPlaysFifteenOnTheHills) {
    start();
    run(0.1);
    LockingManagementMountain::LevelNumberM = 14;
    engine->loadScene(content::GamePlayScene);
    run(0.1);
    ASSERT_TRUE(content::driveLevel(*engine, 14, 130).won);
    run(0.1);
    press("NextButton");
    run(0.5);
    EXPECT_EQ(LockingManagementMountain::LevelNumberM, 15);
    EXPECT_EQ(engine->activeScene().name(), content::GamePlayScene);
    EXPECT_EQ(engine->first<GameMaster>()->level, 15);
    auto outcome = content::driveLevel(*engine, 15, 130);
    EXPECT_TRUE(outcome.won) << "level 15 on the hills ends at its finish line";
}

TEST_F(FlowTest, SoundMusicAndVolumeSurviveARestart) {
    toMainMenu();
    EXPECT_EQ(engine->prefs().getString("SoundOn"), "True");
    EXPECT_EQ(engine->prefs().getString("MusicOn"), "True");
    press("SettingsButton");
    press("SoundButton");
    press("MusicButton");
    engine->findObject("VolumeSlider")->getComponent<Slider>()->setValue(0.3f);
    run(0.1);
    // A normal quit, after which toMainMenu() builds a new engine. The values read below can
    // therefore only come from the saved file.
    engine->shutdown();

    toMainMenu();
    EXPECT_EQ(engine->prefs().getString("SoundOn"), "False");
    EXPECT_EQ(engine->prefs().getString("MusicOn"), "False");
    EXPECT_NEAR(engine->prefs().getFloat("CurVol"), 0.3f, 1e-6f);
    press("SettingsButton");
    EXPECT_NEAR(engine->findObject("VolumeSlider")->getComponent<Slider>()->value(), 0.3f, 1e-6f);
}

// The volume is kept as soon as it is set, so leaving the menu and quitting elsewhere keeps it, and
// the free drive and the levels play at it, with the game's music under its switch.
TEST_F(FlowTest, TheVolumeSetInTheMenuHoldsEverywhereAndSurvivesAQuitFromAnotherScene) {
    toMainMenu();
    press("SettingsButton");
    engine->findObject("VolumeSlider")->getComponent<Slider>()->setValue(0.4f);
    // The volume is stored while frames run, so the slider needs some time before the menu is
    // left.
    run(0.1);
    press("SettingsCloseButton");
    press("FreeDriveButton");
    ASSERT_TRUE(waitFor(content::MenuScene, 1));
    run(0.1);
    EXPECT_NEAR(engine->audioMix().volume, 0.4f, 1e-6f);
    press("ShowroomButton");
    ASSERT_TRUE(waitFor(content::ShowroomScene, 1));
    run(0.1);
    press("DriveButton");
    ASSERT_TRUE(waitFor(content::HillScene, 1));
    run(0.1);
    EXPECT_NEAR(engine->audioMix().volume, 0.4f, 1e-6f);
    auto* music = engine->findObject("FreeDrive")->getComponent<AudioSource>();
    ASSERT_NE(music, nullptr) << "the free drive has the game's music";
    EXPECT_EQ(music->clip, "music");
    EXPECT_TRUE(music->isPlaying());
    press("HillMenuButton");
    ASSERT_TRUE(waitFor(content::MenuScene, 1));
    engine->shutdown();

    start();
    EXPECT_NEAR(engine->prefs().getFloat("CurVol"), 0.4f, 1e-6f);
    // Written before either scene loads, so the level and the free drive both find the music
    // switched off when they start.
    engine->prefs().setString("MusicOn", "False");
    LockingManagementMountain::LevelNumberM = 3;
    engine->loadScene(content::GamePlayScene);
    run(0.2);
    EXPECT_NEAR(engine->audioMix().volume, 0.4f, 1e-6f) << "the level plays at the menu's volume";
    auto* levelMusic = engine->findObject("GameManager")->getComponent<AudioSource>();
    // The player's setting is held in the mix, at 0.4 here, so the source stays at 1.0. Lowering
    // the source as well would apply the setting twice.
    EXPECT_FLOAT_EQ(levelMusic->volume, 1.0f) << "the same balance as the menu's music";
    EXPECT_FALSE(levelMusic->isPlaying());
    engine->loadScene(content::HillScene);
    run(0.2);
    EXPECT_FALSE(engine->findObject("FreeDrive")->getComponent<AudioSource>()->isPlaying())
        << "the free drive's music follows the music switch";
}

// Without a mouse or a finger: the arrows, Enter and Escape (a gamepad's D-pad, A, B and Start) from
// the main menu through the garage and the level selection, into a level, paused and resumed, and on
// to the next level.
TEST_F(FlowTest, KeysAloneTakeAPlayerFromTheMenuThroughTheGarageAndALevelToTheNext) {
    toMainMenu();
    KeyPlayer keys{*engine};
    auto shown = [&](const char* name) {
        SceneObject* o = engine->findObject(name);
        return o && o->live();
    };
    auto hold = [&](Key k, int frames) {
        engine->input().setKey(k, true);
        engine->runFrames(frames);
        engine->input().setKey(k, false);
        keys.frame();
    };
    auto through = [&](double seconds) { keys.through(seconds); };

    // The back key on the menu asks before quitting; pressed again it answers No.
    hold(Key::Escape, 10);
    ASSERT_TRUE(shown("QuitDialog"));
    keys.tap(Key::Escape);
    EXPECT_FALSE(shown("QuitDialog"));
    EXPECT_FALSE(engine->app().quitRequested());

    ASSERT_TRUE(keys.press("GarageButton")) << "focus on " << keys.focus();
    ASSERT_TRUE(shown("GarageView"));
    ASSERT_TRUE(keys.press("NextVehicleButton")) << "focus on " << keys.focus();
    keys.frame();
    EXPECT_EQ(engine->findObject("VehicleNameText")->getComponent<Text>()->text, "Furrow");
    // Held, the back key leaves the garage and does not also raise the quit dialog.
    hold(Key::Escape, 30);
    EXPECT_TRUE(shown("MenuView"));
    EXPECT_FALSE(shown("QuitDialog"));

    ASSERT_TRUE(keys.press("LevelsButton")) << "focus on " << keys.focus();
    ASSERT_TRUE(shown("FirstVisitPanel"));
    EXPECT_EQ(keys.focus(), "FirstVisitOkButton") << "the box is all there is to reach";
    keys.tap(Key::Enter);
    EXPECT_FALSE(shown("FirstVisitPanel"));
    ASSERT_TRUE(keys.press("Level1Button")) << "focus on " << keys.focus();
    through(4.5);
    ASSERT_EQ(engine->activeScene().name(), content::GamePlayScene);
    run(0.5);
    auto* gm = engine->first<GameMaster>();
    ASSERT_NE(gm, nullptr);
    ASSERT_EQ(gm->PanelName, data::panel::GamePlay);

    // Escape and Start each pause and resume (past the pause's ad break, which covers the panel).
    for (Key k : {Key::Escape, Key::Pause}) {
        keys.tap(k);
        EXPECT_EQ(gm->PanelName, data::panel::Pause) << int(k);
        through(3.0);
        EXPECT_TRUE(shown(data::panel::Pause));
        keys.tap(k);
        EXPECT_EQ(gm->PanelName, data::panel::GamePlay) << int(k);
        run(0.2);
        EXPECT_EQ(engine->time().timeScale, 1.0f) << "resumed play runs at normal time";
    }
    // In the pause's settings Escape is Back, and then resumes.
    keys.tap(Key::Escape);
    through(3.0);
    ASSERT_TRUE(keys.press("SettingsButton")) << "focus on " << keys.focus();
    ASSERT_TRUE(shown("SettingsPanel"));
    keys.tap(Key::Escape);
    EXPECT_FALSE(shown("SettingsPanel"));
    EXPECT_EQ(gm->PanelName, data::panel::Pause);
    keys.tap(Key::Escape);
    EXPECT_EQ(gm->PanelName, data::panel::GamePlay);

    auto outcome = content::driveLevel(*engine, 1, 60);
    ASSERT_TRUE(outcome.won);
    through(3.0);
    Ref<GameMaster> first(gm);
    ASSERT_TRUE(keys.press("NextButton")) << "focus on " << keys.focus();
    EXPECT_EQ(LockingManagementMountain::LevelNumberM, 2);
    through(4.5);
    auto* next = engine->first<GameMaster>();
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(first) << "level 2 loaded in its place";
    EXPECT_EQ(next->PanelName, data::panel::GamePlay);
}
