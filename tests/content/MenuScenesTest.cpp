#include "ads/AdManager.h"
#include "ads/AdsManager1.h"
#include "content/Scenes.h"
#include "menus/LockingManagementMountain.h"
#include "menus/StoreLinks.h"
#include "platform/anim/Animation.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Ui.h"
#include "progress/Keys.h"
#include "progress/ScoreManager.h"

#include "KeyPlayer.h"
#include "ScreenBox.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/WheelProbe.h"
#include "play/VehicleSpawner.h"
#include "replay/RecordedGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

using namespace eng;

namespace {

// One frame's length, handed to single frames and to longer runs alike, so a test can mix the two
// without changing the step.
constexpr float kDt = 1.0f / 60.0f;

// The menus as the player finds them: the real scenes of the game, a fresh engine and fresh
// process-wide state per engine, and a log that must stay free of errors.
class MenuScenes : public ::testing::Test {
  protected:
    void SetUp() override { fresh(); }
    // The log belongs to the engine, so it is read first. The statics are cleared last, so that
    // the next test does not start with this one's level number or ad facade.
    void TearDown() override {
        expectNoErrors();
        engine_.reset();
        resetStatics();
    }

    // A test that wants another level number sets it after this has run, as the Continue test does
    // with 7; set any earlier, it would be back at 1.
    static void resetStatics() {
        LockingManagementMountain::LevelNumberM = 1;
        ScoreManager::resetStatics();
        AdManager::resetStatics();
        AdsManager1::resetStatics();
    }

    // Throws away the engine (and the process-wide state pointing into it) and starts a new one.
    void fresh() {
        if (engine_) expectNoErrors();
        engine_.reset();
        resetStatics();
        engine_ = std::make_unique<Engine>();
        replay::registerRecordedGame(*engine_);
    }

    // References and object pointers got through these accessors end with the engine. None may be
    // kept across fresh(), and one to a scene's object or name not across a scene change either.
    Engine& engine() { return *engine_; }
    PrefsStore& prefs() { return engine_->prefs(); }
    const std::string& scene() { return engine_->activeScene().name(); }

    // Loads at once instead of at a frame's end, then runs one frame, so the scene's start-up work
    // is done when the test first looks.
    void open(const char* name) {
        engine_->loadSceneNow(name);
        engine_->frame(kDt);
    }
    // Loaded the way the game loads, at the end of a frame; then its first frame runs.
    void reload(const char* name) {
        engine_->loadScene(name);
        frame();
        frame();
    }
    void frame() { engine_->frame(kDt); }
    // Counts game seconds, which is what the tests of breaks and cool-downs measure against.
    void run(double seconds) { engine_->runGameSeconds(seconds, kDt); }

    // Presses a visible button, as a player would; a hidden or absent one fails the test.
    void press(const std::string& name) {
        // A failed press is recorded and the test goes on. No frame runs here: panels switch at
        // once, but a scene load or a refreshed coin text needs a frame() from the test.
        EXPECT_TRUE(pressButton(*engine_, name)) << "no visible button '" << name << "' in " << scene();
    }
    // Goes through the engine's search rather than object() below, because a hidden button has to
    // give false: a locked level's button exists, and object() would find it.
    bool pressable(const std::string& name) {
        SceneObject* o = engine_->findObject(name);
        return o && o->getComponent<Button>();
    }

    // Any object of the scene by name, shown or not.
    SceneObject* object(const std::string& name) {
        for (SceneObject* o : engine_->activeScene().objects())
            if (o->name == name) return o;
        for (SceneObject* o : engine_->persistentScene().objects())
            if (o->name == name) return o;
        return nullptr;
    }
    SceneObject& require(const std::string& name) {
        SceneObject* o = object(name);
        if (!o) throw std::runtime_error("no object '" + name + "' in " + scene());
        return *o;
    }
    bool shown(const std::string& name) { return require(name).live(); }
    std::string textOf(const std::string& name) { return require(name).getComponent<Text>()->text; }

    // Plain, case-sensitive search for four words. A harmless message that happens to contain one
    // of them, "not set" for instance, fails the test, so the wording of log lines matters here.
    std::vector<std::string> errorLines() {
        std::vector<std::string> out;
        for (const std::string& line : engine_->log().lines())
            for (const char* word : {"Exception", "missing", "not set", "failed"})
                if (line.find(word) != std::string::npos) {
                    out.push_back(line);
                    // A line with two of the words, such as "failed: texture missing", is listed
                    // once; without the break it would be counted twice.
                    break;
                }
        return out;
    }
    // Equal lines are gathered first, so an error logged in every frame of a 3 s run gives one
    // failure marked 180x rather than 180 failures.
    void expectNoErrors() {
        std::map<std::string, int> seen;
        for (const std::string& line : errorLines())
            ++seen[line];
        for (const auto& [line, times] : seen)
            ADD_FAILURE() << "log (" << times << "x): " << line;
    }

    std::unique_ptr<Engine> engine_;
};

const char* const kVehicleNames[] = {"Burrow", "Furrow", "Cairn", "Dunehopper", "Highmoor"};

} // namespace

// ---- loading ------------------------------------------------------------------------------------

TEST_F(MenuScenes, EachSceneLoadsAndRunsCleanly) {
    for (const char* name : {content::MainMenuScene, content::MenuScene, content::ShowroomScene}) {
        fresh();
        open(name);
        run(3.0);
        EXPECT_EQ(scene(), name);
        EXPECT_NE(Camera::main(engine()), nullptr) << name;
        EXPECT_FALSE(engine().all<AudioListener>().empty()) << name << " would be silent";
    }
}

TEST_F(MenuScenes, EveryButtonIsThereUnderItsOwnName) {
    // Button names are a contract: the tests press by name, so a renamed button has to be renamed
    // here and in the tests that press it. The same name in two scenes is fine, as with
    // NotEnoughOkButton, since each scene is counted separately.
    const std::map<std::string, std::vector<std::string>> expected{
        {content::MainMenuScene,
         {"LevelsButton",
          "GarageButton",
          "FreeDriveButton",
          "SettingsButton",
          "FreeCoinsButton",
          "MoreGamesButton",
          "RateUsButton",
          "SoundButton",
          "MusicButton",
          "SettingsCloseButton",
          "YesButton",
          "NoButton",
          "LevelsBackButton",
          "FreeCashButton",
          "FirstVisitOkButton",
          "PreviousVehicleButton",
          "NextVehicleButton",
          "BuyButton",
          "PlayButton",
          "SelectButton",
          "ContinueButton",
          "GarageBackButton",
          "GarageMoreGamesButton",
          "GarageRateUsButton",
          "NotEnoughOkButton"}},
        {content::MenuScene, {"ShowroomButton", "MainMenuButton"}},
        {content::ShowroomScene,
         {"PreviousCarButton", "NextCarButton", "ShowroomMenuButton", "BuyCarButton", "SelectCarButton",
          "DriveButton", "NotEnoughOkButton"}},
    };
    for (const auto& [name, buttons] : expected) {
        fresh();
        open(name.c_str());
        // A multiset keeps repeats, which a set would swallow. Hidden buttons are counted too,
        // because the scene's whole object list is walked, so a dialog's button may not share its
        // name with one on the screen beneath.
        std::multiset<std::string> names;
        for (SceneObject* o : engine().activeScene().objects())
            if (o->getComponent<Button>()) names.insert(o->name);
        for (const std::string& b : buttons)
            EXPECT_EQ(names.count(b), 1u) << name << ": " << b;
        if (name == content::MainMenuScene) {
            // Level 29 is not looked for among the tiles: it is the number the garage's PlayButton
            // sets.
            for (int level = 1; level <= 28; ++level)
                EXPECT_EQ(names.count("Level" + std::to_string(level) + "Button"), 1u) << level;
        }
        // Also catches doubles among buttons that the table above does not list.
        for (const std::string& n : names)
            EXPECT_EQ(names.count(n), 1u) << name << ": '" << n << "' twice";
    }
}

TEST_F(MenuScenes, BootingLeavesOneAdFacadeWhichTheMenuReloadKeeps) {
    open(content::SplashScene);
    run(6.5);
    ASSERT_EQ(scene(), content::MainMenuScene);
    AdManager* first = AdManager::instance.get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(engine().all<AdManager>().size(), 1u) << "the menu's own facade removed itself";

    engine().loadScene(content::MainMenuScene);
    run(1.0);
    EXPECT_EQ(engine().all<AdManager>().size(), 1u);
    EXPECT_EQ(AdManager::instance.get(), first);
}

// Without the splash no facade exists yet, so the menu's own becomes the instance and moves to the
// persistent scene, where later loads leave it alone.
TEST_F(MenuScenes, AMenuStartedOnItsOwnKeepsItsFacade) {
    open(content::MainMenuScene);
    ASSERT_NE(AdManager::instance.get(), nullptr);
    EXPECT_TRUE(AdManager::instance->object().persistent());
}

// ---- level selection ----------------------------------------------------------------------------

TEST_F(MenuScenes, LevelButtonsStartTheirLevelAfterTheAdBreak) {
    struct Case {
        int level;
        const char* scene;
    };
    // 14 and 15 stand on either side of the change from the gameplay scene to the challenge scene;
    // 1 and 28 are the first and the last tile.
    for (Case c : {Case{1, content::GamePlayScene}, Case{2, content::GamePlayScene},
                   Case{5, content::GamePlayScene}, Case{14, content::GamePlayScene},
                   Case{15, content::ChallengeScene}, Case{28, content::ChallengeScene}}) {
        fresh();
        const std::string n = std::to_string(c.level);
        // Level 1 is open from the start. The others need their ML key at 1 before the menu opens,
        // or the tile stays hidden and the press fails.
        if (c.level > 1) prefs().setInt("ML" + n, 1);
        open(content::MainMenuScene);
        press("LevelsButton");
        press("Level" + n + "Button");
        // The level is chosen by the press itself, well before the scene changes, and must still
        // be the same once the new scene runs.
        EXPECT_EQ(LockingManagementMountain::LevelNumberM, c.level);
        frame();
        EXPECT_TRUE(shown("LevelLoading")) << c.level;
        // The break takes about four seconds. Looking at 3.9 s and again 0.2 s later pins the
        // moment from both sides while leaving room for a few frames of rounding.
        run(3.9);
        EXPECT_EQ(scene(), content::MainMenuScene) << c.level;
        run(0.2);
        EXPECT_EQ(scene(), c.scene) << c.level;
        EXPECT_EQ(LockingManagementMountain::LevelNumberM, c.level);
    }
}

TEST_F(MenuScenes, AFreshInstallOpensOnlyLevelOneAndGreetsThePlayerOnce) {
    open(content::MainMenuScene);
    EXPECT_FALSE(shown("LevelSelection"));
    press("LevelsButton");
    EXPECT_TRUE(shown("LevelSelection"));
    EXPECT_FALSE(shown("MenuView"));
    EXPECT_TRUE(shown("Level1Button"));
    // Asked through object(), since shown() would throw for an object that is not there.
    EXPECT_EQ(object("Level1Locked"), nullptr) << "level 1 has no lock";
    for (int level = 2; level <= 28; ++level) {
        const std::string n = std::to_string(level);
        EXPECT_FALSE(shown("Level" + n + "Button")) << level;
        EXPECT_TRUE(shown("Level" + n + "Locked")) << level;
        // Hidden is not enough: the player's search must miss the button too, so that no press can
        // start a locked level.
        EXPECT_FALSE(pressable("Level" + n + "Button")) << level;
        // The padlock and, with it, the number of the level that waits.
        EXPECT_EQ(require("Level" + n + "Locked").getComponent<Image>()->sprite, "lock") << level;
        EXPECT_TRUE(shown("Level" + n + "LockedNumber")) << level;
        EXPECT_EQ(textOf("Level" + n + "LockedNumber"), n);
    }

    EXPECT_TRUE(shown("FirstVisitPanel"));
    // Collects what the arrow keys can reach. Comparing the whole list, rather than looking for
    // the OK button in it, proves that no tile behind the box can still take the focus.
    std::vector<std::string> reachable;
    for (auto& it : UiNavigator::screen(engine()))
        reachable.push_back(it.element->object().name);
    EXPECT_EQ(reachable, std::vector<std::string>{"FirstVisitOkButton"}) << "the box covers the tiles";
    // Readable over the tiles: an opaque box on a screen dimmed all over.
    const auto* dim = require("FirstVisitPanel").getComponent<Panel>();
    // The dimming panel has to be at least as large as the 1280 by 720 reference screen, or a
    // strip of tiles would stay bright beside it.
    EXPECT_GE(dim->rect.size.x, 1280.0f);
    EXPECT_GE(dim->rect.size.y, 720.0f);
    EXPECT_GE(dim->color.a, 0.5f);
    ASSERT_TRUE(shown("FirstVisitBox"));
    EXPECT_FLOAT_EQ(require("FirstVisitBox").getComponent<Panel>()->color.a, 1.0f);
    press("FirstVisitOkButton");
    EXPECT_FALSE(shown("FirstVisitPanel"));
    // The key PP is what remembers the greeting across scene loads; the menu loaded next finds it
    // and leaves the box closed.
    EXPECT_TRUE(prefs().hasKey("PP"));
    reload(content::MainMenuScene);
    press("LevelsButton");
    EXPECT_FALSE(shown("FirstVisitPanel")) << "dismissed for good";
}

TEST_F(MenuScenes, AnUnlockShowsOnceTheMenuReloads) {
    open(content::MainMenuScene);
    press("LevelsButton");
    prefs().setInt("ML2", 1); // as finishing level 1 writes it
    prefs().setInt("ML9", 2); // only 1 opens a level
    // A frame passes to show that running on does not refresh the tiles. Code that unlocks a level
    // while the menu is open needs a reload before the player sees it.
    frame();
    EXPECT_FALSE(shown("Level2Button")) << "the display is worked out when the screen starts";

    reload(content::MainMenuScene);
    press("LevelsButton");
    EXPECT_TRUE(shown("Level2Button"));
    EXPECT_FALSE(shown("Level2Locked"));
    EXPECT_FALSE(shown("Level3Button"));
    // ML9 holds 2, which is neither zero nor 1, so this fails if the unlock test is ever loosened
    // to "not zero".
    EXPECT_TRUE(shown("Level9Locked"));
}

TEST_F(MenuScenes, LeavingTheLevelsRunsTheMenuAdBreakWithoutLeavingTheMenu) {
    open(content::MainMenuScene);
    press("LevelsButton");
    press("LevelsBackButton");
    EXPECT_FALSE(shown("LevelSelection"));
    EXPECT_TRUE(shown("MenuView"));
    // Unlike a level's break, this one covers the menu from the press on and ends by uncovering
    // it, with no scene load. The same two looks, at 3.9 s and 0.2 s later, bracket its end.
    EXPECT_TRUE(shown("MenuLoading"));
    run(3.9);
    EXPECT_TRUE(shown("MenuLoading"));
    run(0.2);
    EXPECT_FALSE(shown("MenuLoading"));
    EXPECT_EQ(scene(), content::MainMenuScene);
}

TEST_F(MenuScenes, FreeCashPaysOnlyWhenTheVideoNetworkHasAVideo) {
    // Runs the same presses without and with a video, each on its own engine, since a network made
    // ready in one pass would stay ready in the next.
    for (bool ready : {false, true}) {
        fresh();
        prefs().setInt(keys::HightScore, 40);
        if (ready) {
            engine().ads().b().initialize("offroad-game-b");
            // The network becomes ready some time after this call, hence the second of running.
            // The ASSERT stops the paid case from being judged when no video came.
            run(1.0);
            ASSERT_TRUE(engine().ads().b().isReady());
        }
        open(content::MainMenuScene);
        press("LevelsButton");
        press("FreeCashButton");
        // The cover comes up just when there is something to play; with no video the press changes
        // nothing.
        EXPECT_EQ(shown("LevelLoading"), ready);
        run(1.0);
        // 40 coins and 100 for the video make 140. The text and the saved value are checked
        // separately, as either could lag behind the other.
        EXPECT_EQ(textOf("CoinsText"), ready ? "140" : "40");
        EXPECT_EQ(prefs().getInt(keys::HightScore), ready ? 140 : 40);
        run(2.0);
        EXPECT_FALSE(shown("LevelLoading"));
    }
}

// ---- the main menu ------------------------------------------------------------------------------

TEST_F(MenuScenes, TheCoinButtonAndTheStoreLinks) {
    prefs().setInt(keys::HightScore, 250);
    open(content::MainMenuScene);
    EXPECT_EQ(textOf("CoinsText"), "250");
    press("FreeCoinsButton");
    // The coin text follows in the next frame, not in the press.
    frame();
    EXPECT_EQ(textOf("CoinsText"), "350");
    EXPECT_EQ(prefs().getInt(keys::HightScore), 350);

    // The expected order is that of the presses below: the menu's two buttons, then the garage's
    // two, which lead to the same pages. A swap of the two targets would show as a changed order.
    const std::vector<std::string> links{storelinks::DeveloperPage, storelinks::AppPage,
                                         storelinks::DeveloperPage, storelinks::AppPage};
    press("MoreGamesButton");
    press("RateUsButton");
    press("GarageButton");
    press("GarageMoreGamesButton");
    press("GarageRateUsButton");
    EXPECT_EQ(engine().app().openedUrls(), links);
}

TEST_F(MenuScenes, SettingsSwitchSoundMusicAndVolume) {
    open(content::MainMenuScene);
    auto* music = require("MusicManager").getComponent<AudioSource>();
    EXPECT_TRUE(music->isPlaying());
    EXPECT_TRUE(music->loop);
    press("SettingsButton");
    EXPECT_TRUE(shown("SettingsPanel"));
    EXPECT_TRUE(shown("SoundOn"));
    EXPECT_FALSE(shown("SoundOff"));

    press("SoundButton");
    // Each press is followed by a frame, because the On and Off markers and the music follow the
    // saved setting on a later update.
    frame();
    EXPECT_EQ(prefs().getString(keys::SoundOn), "False");
    EXPECT_FALSE(shown("SoundOn"));
    EXPECT_TRUE(shown("SoundOff"));
    EXPECT_TRUE(music->isPlaying()) << "the music follows its own switch";

    press("MusicButton");
    frame();
    EXPECT_EQ(prefs().getString(keys::MusicOn), "False");
    EXPECT_TRUE(shown("MusicOff"));
    EXPECT_FALSE(music->isPlaying());
    press("MusicButton");
    frame();
    // Switched on again, the music must start by itself; restoring the setting alone would leave
    // the menu silent.
    EXPECT_TRUE(music->isPlaying());

    require("VolumeSlider").getComponent<Slider>()->setValue(0.3f);
    frame();
    EXPECT_FLOAT_EQ(music->volume, 0.3f);
    press("SettingsCloseButton");
    EXPECT_FALSE(shown("SettingsPanel"));
    // The volume is read after the shutdown, as a player's next start would find it. The engine
    // object is still there, so its preferences can still be asked.
    engine().shutdown();
    EXPECT_FLOAT_EQ(prefs().getFloat(keys::CurVol), 0.3f) << "kept for the next run";
}

TEST_F(MenuScenes, TheBackKeyAsksBeforeQuitting) {
    open(content::MainMenuScene);
    auto* music = require("MusicManager").getComponent<AudioSource>();
    press("SettingsButton");
    // Held for one frame and let go, as a tap. Without the release the second Escape further down
    // would be the same long press and not a new one.
    engine().input().setKey(Key::Escape, true);
    frame();
    engine().input().setKey(Key::Escape, false);
    EXPECT_TRUE(shown("QuitDialog"));
    // From the settings the back key goes straight to the question, so the panel has to close or
    // it would lie under the dialog.
    EXPECT_FALSE(shown("SettingsPanel"));
    EXPECT_TRUE(music->mute);

    // No undoes what the dialog did, the muting included, and leaves no quit request behind. The
    // question can then be asked again, and Yes is tried on that second round.
    press("NoButton");
    EXPECT_FALSE(shown("QuitDialog"));
    EXPECT_FALSE(music->mute);
    EXPECT_FALSE(engine().app().quitRequested());

    engine().input().setKey(Key::Escape, true);
    frame();
    engine().input().setKey(Key::Escape, false);
    press("YesButton");
    EXPECT_TRUE(engine().app().quitRequested());
}

TEST_F(MenuScenes, FreeDriveLeadsThroughTheHubToTheShowroomAndBack) {
    open(content::MainMenuScene);
    press("FreeDriveButton");
    // One frame is enough for each of these changes: no ad break stands between the menu, the hub
    // and the showroom.
    frame();
    ASSERT_EQ(scene(), content::MenuScene);
    press("ShowroomButton");
    frame();
    ASSERT_EQ(scene(), content::ShowroomScene);
    press("ShowroomMenuButton");
    frame();
    ASSERT_EQ(scene(), content::MenuScene);
    press("ShowroomButton");
    frame();
    // Selecting a car also leads back to the hub, just as the showroom's menu button does.
    press("SelectCarButton");
    frame();
    ASSERT_EQ(scene(), content::MenuScene);
    press("MainMenuButton");
    frame();
    EXPECT_EQ(scene(), content::MainMenuScene);
}

// The display car stands on its spot with the throttle held, each car the showroom shows in turn;
// held still, it is no vehicle to drive, so no driving controls come up over the showroom's buttons.
TEST_F(MenuScenes, TheShowroomsCarStandsStillWhateverIsPressed) {
    open(content::MainMenuScene);
    press("FreeDriveButton");
    frame();
    press("ShowroomButton");
    frame();
    ASSERT_EQ(scene(), content::ShowroomScene);
    run(0.5);
    for (int car = 0; car < 2; ++car) {
        SCOPED_TRACE(car);
        auto* vehicle = engine_->first<VehicleController>();
        ASSERT_NE(vehicle, nullptr);
        ASSERT_NE(vehicle->body(), nullptr);
        EXPECT_TRUE(vehicle->body()->isKinematic());
        // It stands on its tyres on the platform's top, not sunk into it.
        for (WheelProbe* w : vehicle->object().getComponentsInChildren<WheelProbe>())
            EXPECT_NEAR(w->object().transform().position().y - w->radius, 0.0f, 0.03f);
        const glm::vec3 at = vehicle->object().transform().position();
        engine_->input().vehicle().throttle = 1.0f;
        engine_->input().vehicle().steer = 1.0f;
        run(3.0);
        engine_->input().vehicle() = {};
        EXPECT_LT(glm::distance(vehicle->object().transform().position(), at), 0.01f);
        press("NextCarButton");
        run(1.5);
    }
}

// ---- the garage ---------------------------------------------------------------------------------

TEST_F(MenuScenes, TheGarageButtonFlipsTheView) {
    open(content::MainMenuScene);
    auto* animator = engine().first<Animator>();
    EXPECT_TRUE(shown("MenuView"));
    EXPECT_FALSE(shown("GarageView"));
    press("GarageButton");
    EXPECT_TRUE(animator->getBool("isGarage"));
    EXPECT_FALSE(shown("MenuView"));
    EXPECT_TRUE(shown("GarageView"));
    EXPECT_TRUE(shown("CoinsText")) << "the balance stays in view";
    press("GarageBackButton");
    EXPECT_FALSE(animator->getBool("isGarage"));
    EXPECT_TRUE(shown("MenuView"));
    EXPECT_FALSE(shown("GarageView"));
}

TEST_F(MenuScenes, TheGarageStepsThroughFiveModelsOneAtATime) {
    open(content::MainMenuScene);
    press("GarageButton");
    for (int i = 0; i < 5; ++i) {
        if (i > 0) press("NextVehicleButton");
        frame();
        EXPECT_EQ(textOf("VehicleNameText"), kVehicleNames[i]);
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(shown(kVehicleNames[j]), i == j) << i << " shows " << j;
        EXPECT_EQ(shown("PreviousVehicleButton"), i > 0);
        EXPECT_EQ(shown("NextVehicleButton"), i < 4);
        EXPECT_EQ(shown("PlayButton"), i == 0) << "only the first vehicle is owned at first";
        EXPECT_EQ(shown("BuyButton"), i != 0);
        EXPECT_EQ(shown("LockedMarker"), i != 0);
        EXPECT_EQ(shown("UnlockedMarker"), i == 0);
        const float power = require("PowerSlider").getComponent<Slider>()->value();
        EXPECT_GT(power, 0.0f);
        EXPECT_LE(power, 1.0f);
    }
    press("PreviousVehicleButton");
    frame();
    EXPECT_EQ(textOf("VehicleNameText"), "Dunehopper");
}

TEST_F(MenuScenes, ABoughtVehicleIsDrivenFromTheGarageAfterTheAdBreak) {
    prefs().setInt(keys::HightScore, 1500);
    open(content::MainMenuScene);
    press("GarageButton");
    press("NextVehicleButton");
    frame();
    // The price is below the 1500 coins set above, so the purchase goes through and leaves 500.
    EXPECT_EQ(textOf("PriceText"), "1000");
    press("BuyButton");
    frame();
    EXPECT_EQ(textOf("CoinsText"), "500");
    EXPECT_TRUE(shown("PlayButton"));
    EXPECT_FALSE(shown("BuyButton"));

    press("PlayButton");
    // Play starts level 29 with the vehicle on show, so both the level number and the vehicle
    // index have to be set before the break begins.
    EXPECT_EQ(LockingManagementMountain::LevelNumberM, 29);
    EXPECT_EQ(prefs().getInt(keys::CurrentVehicle), 1);
    frame();
    EXPECT_TRUE(shown("GarageLoading"));
    run(3.9);
    EXPECT_EQ(scene(), content::MainMenuScene);
    run(0.2);
    EXPECT_EQ(scene(), content::GamePlayScene);
    // Read from the preferences after the scene change, since a balance kept just in the menu's
    // objects would be gone by now.
    EXPECT_EQ(prefs().getInt(keys::HightScore), 500) << "the purchase was saved";
}

TEST_F(MenuScenes, TooFewCoinsShowsTheNoticeUntilThePlayerClosesIt) {
    // One coin short of the 1000 that vehicle 1 costs, to catch a comparison that is off by one.
    prefs().setInt(keys::HightScore, 999);
    open(content::MainMenuScene);
    press("GarageButton");
    press("NextVehicleButton");
    frame();
    press("BuyButton");
    frame();
    EXPECT_TRUE(shown("NotEnoughNotice"));
    EXPECT_EQ(textOf("CoinsText"), "999");
    EXPECT_TRUE(shown("BuyButton"));
    press("NotEnoughOkButton");
    EXPECT_FALSE(shown("NotEnoughNotice"));
}

TEST_F(MenuScenes, ContinueReplaysTheLastLevelWithoutAnAdBreak) {
    // Stands for the level played last. It has to be set after the fixture's reset, which puts the
    // number back to 1.
    LockingManagementMountain::LevelNumberM = 7;
    open(content::MainMenuScene);
    press("GarageButton");
    press("ContinueButton");
    // Far shorter than the four seconds of an ad break, so the test fails if one slips in before
    // the level.
    run(0.2);
    EXPECT_EQ(scene(), content::GamePlayScene);
    EXPECT_EQ(LockingManagementMountain::LevelNumberM, 7);
}

TEST_F(MenuScenes, SelectShowsOnlyForAnOwnedVehicleAndTheChosenOneIsMarked) {
    prefs().setInt(keys::family(keys::CurrentVehicle, 2), 1); // bought earlier
    open(content::MainMenuScene);
    press("GarageButton");
    frame();
    // The button pressed, then whether Select and the "Selected" marker show.
    struct Step {
        const char* button;
        bool select, selected;
    } steps[] = {
        {nullptr, true, true},                   // vehicle 0: the player's, and chosen as nothing else is
        {"NextVehicleButton", false, false},     // 1: never bought
        {"NextVehicleButton", true, false},      // 2: bought, not chosen
        {"SelectButton", true, true},            // 2 chosen
        {"PreviousVehicleButton", false, false}, // 1
        {"PreviousVehicleButton", true, false},  // 0: owned, no longer the chosen one
    };
    // The steps build on each other, walking the vehicles 0, 1, 2, 2, 1, 0, so their order cannot
    // be changed. The first has no button and checks the garage as it opens.
    for (const Step& st : steps) {
        if (st.button) press(st.button);
        frame();
        const std::string at = st.button ? st.button : "open";
        EXPECT_EQ(shown("SelectButton"), st.select) << at << " on " << textOf("VehicleNameText");
        if (!st.select) {
            // Tries the hidden button anyway. Were the press to get through on vehicle 1, the
            // choice checked after the loop would no longer be 2.
            EXPECT_FALSE(pressButton(engine(), "SelectButton")) << at;
        }
        EXPECT_EQ(shown("SelectedMarker"), st.selected) << at << " on " << textOf("VehicleNameText");
    }
    EXPECT_EQ(prefs().getInt(keys::CurrentVehicle), 2) << "no press of a hidden Select chose vehicle 1";
}

// Escape then Enter on the main menu: the quit dialog opens with No focused, so the Enter closes it.
TEST_F(MenuScenes, TheQuitDialogOpensOnNo) {
    open(content::MainMenuScene);
    KeyPlayer keys{engine()};
    keys.tap(Key::Down); // the focus shows
    keys.tap(Key::Escape);
    ASSERT_TRUE(shown("QuitDialog"));
    ASSERT_NE(engine().navigator().focused(), nullptr);
    EXPECT_EQ(engine().navigator().focused()->object().name, "NoButton");
    keys.tap(Key::Enter);
    EXPECT_FALSE(shown("QuitDialog"));
    EXPECT_FALSE(engine().app().quitRequested());
}

// However a level is started, a stored choice of a vehicle never bought drives the free one; a
// bought one drives as chosen.
TEST_F(MenuScenes, TheLevelSelectionNeverDrivesAVehicleThatWasNotBought) {
    for (bool bought : {false, true}) {
        SCOPED_TRACE(bought ? "bought" : "never bought");
        fresh();
        prefs().setInt(keys::CurrentVehicle, 3);
        if (bought) prefs().setInt(keys::family(keys::CurrentVehicle, 3), 1);
        open(content::MainMenuScene);
        press("LevelsButton");
        press("Level1Button");
        run(4.2);
        ASSERT_EQ(scene(), content::GamePlayScene);
        for (int i = 0; i < 1000 && engine().ads().shownAd(); ++i)
            frame();
        frame();
        auto* spawner = engine().first<VehicleSpawner>();
        ASSERT_NE(spawner, nullptr);
        EXPECT_EQ(spawner->selectedCarIndex, bought ? 3 : 0);
        EXPECT_EQ(prefs().getInt(keys::CurrentVehicle), bought ? 3 : 0);
        EXPECT_EQ(engine().log().containsSubstring("vehicle 3 was never bought"), !bought);
    }
}

// A vehicle the player owns shows no price in the garage; one still to buy does.
TEST_F(MenuScenes, TheGarageShowsAPriceOnlyForAVehicleStillToBuy) {
    open(content::MainMenuScene);
    press("GarageButton");
    frame();
    EXPECT_EQ(textOf("PriceText"), "") << "the free vehicle, owned";
    press("NextVehicleButton");
    frame();
    EXPECT_EQ(textOf("PriceText"), "1000");
    prefs().setInt(keys::family(keys::CurrentVehicle, 1), 1);
    frame();
    EXPECT_EQ(textOf("PriceText"), "") << "once bought";
}

TEST_F(MenuScenes, ContinueNeverDrivesAVehicleThatWasNotBought) {
    // An old save, from when Select showed for any vehicle.
    prefs().setInt(keys::CurrentVehicle, 3);
    open(content::MainMenuScene);
    press("GarageButton");
    press("ContinueButton");
    run(0.2);
    ASSERT_EQ(scene(), content::GamePlayScene);
    EXPECT_EQ(prefs().getInt(keys::CurrentVehicle), 0);
    auto* spawner = engine().first<VehicleSpawner>();
    ASSERT_NE(spawner, nullptr);
    EXPECT_EQ(spawner->selectedCarIndex, 0);
    EXPECT_TRUE(engine().log().containsSubstring("vehicle 3 was never bought"));

    // A bought one is driven as chosen.
    fresh();
    prefs().setInt(keys::family(keys::CurrentVehicle, 3), 1);
    prefs().setInt(keys::CurrentVehicle, 3);
    open(content::MainMenuScene);
    press("GarageButton");
    press("ContinueButton");
    run(0.2);
    ASSERT_EQ(scene(), content::GamePlayScene);
    EXPECT_EQ(engine().first<VehicleSpawner>()->selectedCarIndex, 3);
}

// Every screen of the menus from the keys alone: each is opened with the arrows and Enter, its own
// controls answer, and Escape (a gamepad's B) goes back where the screen's Back button goes.
TEST_F(MenuScenes, EveryScreenWorksFromTheKeys) {
    // Holds a reference to the engine, so fresh() must not be called anywhere in this test.
    KeyPlayer keys{engine()};
    // The quit question is checked too, because Escape on the menu itself brings it up: a press
    // that closed the screen and also reached the menu would show here.
    auto back = [&](const char* expectShown) {
        keys.tap(Key::Escape);
        EXPECT_TRUE(shown(expectShown)) << "Escape leads back to " << expectShown;
        EXPECT_FALSE(shown("QuitDialog")) << "and asks nothing";
    };
    open(content::MainMenuScene);
    frame();

    // The service's screens, with or without a service to show.
    ASSERT_TRUE(keys.press("LeaderboardButton")) << keys.focus();
    ASSERT_TRUE(shown("LeaderboardScreen"));
    // The name is remembered and compared, so the test does not depend on which boards there are
    // or how they are called.
    const std::string board = textOf("BoardName");
    ASSERT_TRUE(keys.press("NextBoardButton")) << keys.focus();
    frame();
    EXPECT_NE(textOf("BoardName"), board) << "the next board";
    const std::string period = textOf("PeriodName");
    ASSERT_TRUE(keys.press("ThisWeekButton")) << keys.focus();
    frame();
    // Holds if ThisWeekButton really changes the period, so the screen has to open on a different
    // one.
    EXPECT_NE(textOf("PeriodName"), period);
    back("MenuView");
    ASSERT_TRUE(keys.press("AchievementsButton")) << keys.focus();
    ASSERT_TRUE(shown("AchievementsScreen"));
    back("MenuView");

    // Settings: the switches and the volume answer the keys; Close closes.
    ASSERT_TRUE(keys.press("SettingsButton")) << keys.focus();
    ASSERT_TRUE(shown("SettingsPanel"));
    auto* volume = require("VolumeSlider").getComponent<Slider>();
    const float before = volume->value();
    ASSERT_TRUE(keys.reach("VolumeSlider")) << keys.focus();
    // On a focused slider, Left lowers the value by 0.1 instead of moving the focus. The volume
    // must start at 0.1 or more for the full step to fit.
    keys.tap(Key::Left);
    EXPECT_NEAR(volume->value(), before - 0.1f, 1e-4f);
    ASSERT_TRUE(keys.press("MusicButton")) << keys.focus();
    EXPECT_FALSE(shown("MusicOn"));
    // Pressed a second time to put the music back, and to show that the focus stayed usable after
    // the first press.
    ASSERT_TRUE(keys.press("MusicButton"));
    EXPECT_TRUE(shown("MusicOn"));
    ASSERT_TRUE(keys.press("SettingsCloseButton")) << keys.focus();
    EXPECT_FALSE(shown("SettingsPanel"));

    // The garage's notice closes with Escape; then Escape leaves the garage.
    ASSERT_TRUE(keys.press("GarageButton")) << keys.focus();
    ASSERT_TRUE(keys.press("NextVehicleButton")) << keys.focus();
    // No coins were given to this engine, so buying has to end in the notice.
    ASSERT_TRUE(keys.press("BuyButton")) << keys.focus();
    frame();
    ASSERT_TRUE(shown("NotEnoughNotice"));
    // The first Escape may close just the notice. If it also left the garage, GarageView would be
    // hidden and the check inside back() would fail.
    back("GarageView");
    EXPECT_FALSE(shown("NotEnoughNotice"));
    back("MenuView");

    // The level selection, with only the open levels to reach.
    ASSERT_TRUE(keys.press("LevelsButton")) << keys.focus();
    keys.tap(Key::Enter); // the first-visit box
    // The navigator does not list the hidden button, so reach() finds no target and gives up at
    // once.
    EXPECT_FALSE(keys.reach("Level2Button")) << "a locked level takes no focus";
    ASSERT_TRUE(keys.reach("Level1Button")) << keys.focus();
    back("MenuView");
    // Outlasts the break of about four seconds and closes an ad with Escape if one shows; until
    // the cover is gone the menu's buttons cannot be relied on.
    keys.through(4.5); // the menu's ad break

    // Free drive: the hub, the showroom and its notice, the hill, and back to the menu.
    ASSERT_TRUE(keys.press("FreeDriveButton")) << keys.focus();
    frame();
    ASSERT_EQ(scene(), content::MenuScene);
    ASSERT_TRUE(keys.press("ShowroomButton")) << keys.focus();
    frame();
    ASSERT_EQ(scene(), content::ShowroomScene);
    // The showroom ignores a change of car for a short time after it opens, so the test waits that
    // out first.
    run(0.8);
    ASSERT_TRUE(keys.press("NextCarButton")) << keys.focus();
    ASSERT_TRUE(keys.press("BuyCarButton")) << keys.focus();
    frame();
    ASSERT_TRUE(shown("NotEnoughCoins"));
    // Closes the notice without leaving the showroom, whose buttons are used again below.
    keys.tap(Key::Escape);
    EXPECT_FALSE(shown("NotEnoughCoins"));
    run(0.8); // the showroom's cool-down between cars
    // Back to the first car, which is owned. The one just looked at is not, and shows no
    // DriveButton.
    ASSERT_TRUE(keys.press("PreviousCarButton")) << keys.focus();
    ASSERT_TRUE(keys.press("DriveButton")) << keys.focus();
    run(5);
    ASSERT_EQ(scene(), content::HillScene);
    for (Key k : {Key::Up, Key::Left, Key::Down})
        keys.tap(k);
    // focus() gives an empty name when the focus is not on show, so arrow keys used for driving
    // must not bring it up.
    EXPECT_EQ(keys.focus(), "") << "on the hill the arrows drive";
    keys.tap(Key::Escape);
    frame();
    ASSERT_EQ(scene(), content::MenuScene);
    // One Escape per level of the way back: the first led from the hill to the hub, this one from
    // the hub to the main menu.
    keys.tap(Key::Escape);
    frame();
    EXPECT_EQ(scene(), content::MainMenuScene);
}

// ---- the showroom -------------------------------------------------------------------------------

TEST_F(MenuScenes, TheShowroomSellsACarAndDrivesItToTheHill) {
    prefs().setInt(keys::PlayerCoins, 700);
    open(content::ShowroomScene);
    EXPECT_EQ(textOf("CoinsText"), "700");
    ASSERT_NE(engine().findTagged("Player"), nullptr);
    EXPECT_EQ(engine().findTagged("Player")->name, "Burrow");
    EXPECT_TRUE(shown("DriveButton"));

    run(0.7);
    press("NextCarButton");
    frame();
    EXPECT_EQ(engine().findTagged("Player")->name, "Cairn");
    EXPECT_FALSE(shown("DriveButton")) << "a car not owned cannot be driven";
    EXPECT_FALSE(shown("SelectCarButton"));
    EXPECT_TRUE(shown("BuyCarButton"));
    EXPECT_EQ(textOf("PriceLabel"), "600");

    press("BuyCarButton");
    frame();
    EXPECT_EQ(prefs().getInt(keys::PlayerCoins), 100);
    EXPECT_EQ(textOf("CoinsText"), "100");
    EXPECT_FALSE(shown("BuyCarButton"));
    press("DriveButton");
    frame();
    EXPECT_EQ(scene(), content::HillScene);
    EXPECT_EQ(prefs().getInt(keys::CarIndex), 1);

    // The hill shows the speed and the gear as a level does.
    run(1.0);
    engine_->input().vehicle().throttle = 1.0f;
    run(3.0);
    engine_->input().vehicle() = {};
    EXPECT_GT(std::stoi(textOf("SpeedText")), 10);
    EXPECT_NE(textOf("GearText"), "Gear 1");
}

TEST_F(MenuScenes, TheShowroomNoticeSaysWhatIsMissing) {
    prefs().setInt(keys::PlayerCoins, 100);
    open(content::ShowroomScene);
    run(0.7);
    press("PreviousCarButton"); // wraps to the last car
    frame();
    EXPECT_EQ(engine().findTagged("Player")->name, "Highmoor");
    press("BuyCarButton");
    EXPECT_TRUE(shown("NotEnoughCoins"));
    EXPECT_EQ(textOf("NotEnoughText"), "You have to earn 2900 tokens too. Or you can buy tokens from here!");
    press("NotEnoughOkButton");
    EXPECT_FALSE(shown("NotEnoughCoins"));
    EXPECT_EQ(prefs().getInt(keys::PlayerCoins), 100);
}

TEST_F(MenuScenes, ShowroomCarsAreTheDrivableVehicles) {
    Engine e;
    replay::registerRecordedGame(e);
    for (const char* name : {"Burrow", "Cairn", "Furrow", "Dunehopper", "Highmoor"}) {
        TemplateRef t = e.resources().load(std::string("PlayerVehicles/") + name);
        ASSERT_NE(t, nullptr) << name;
        e.addScene(std::string("Probe") + name, [](Scene&) {});
        e.loadSceneNow(std::string("Probe") + name);
        SceneObject* car = e.instantiate(t, {}, glm::quat(1, 0, 0, 0));
        ASSERT_NE(car, nullptr);
        EXPECT_EQ(car->tag, "Player");
        EXPECT_NE(car->getComponent<eng::VehicleController>(), nullptr) << name;
    }
}

// ---- layout -------------------------------------------------------------------------------------

namespace {

using uitest::Box;
using uitest::overlap;
using uitest::screenBox;

// A generous average glyph width of the UI font; no line is wrapped for us.
bool fitsOneLine(const std::string& text, float fontSize, glm::vec2 box) {
    // Takes 0.55 of the font size per character: ten characters at size 24 need 132 units of width
    // and 24 of height. The length is counted in bytes, so characters outside ASCII count more
    // than once. An empty text needs no width but still the height.
    return text.size() * fontSize * 0.55f <= box.x && fontSize <= box.y;
}
constexpr float kLabelSize = 24.0f; // what a button label is drawn at

// Starts at the parent, so an object is not its own ancestor. The order of the arguments matters:
// the first is the one looked for above the second.
bool isAncestor(const SceneObject* a, const SceneObject* of) {
    for (const SceneObject* p = of->parent(); p; p = p->parent())
        if (p == a) return true;
    return false;
}

} // namespace

// Each screen, as it shows: everything on the reference screen, text readable, every button labelled,
// and nothing of one screen lying over another part of it (a dialog covers the screen under it, so
// each dialog is its own screen).
TEST_F(MenuScenes, EveryScreenFitsAndNothingOverlaps) {
    struct Screen {
        const char* scene;
        std::vector<std::string> steps; // buttons pressed to get there
        std::vector<std::string> roots; // what makes up the screen; empty: all of it
        std::map<std::string, int> ints = {};
    };
    const std::vector<std::string> menuRoots{"MenuView", "CoinIcon", "CoinsText"};
    const std::vector<std::string> garageRoots{"GarageView", "CoinIcon", "CoinsText"};
    const std::vector<Screen> screens{
        {content::MainMenuScene, {}, menuRoots},
        {content::MainMenuScene, {"GarageButton"}, garageRoots},
        {content::MainMenuScene, {"GarageButton", "NextVehicleButton"}, garageRoots},
        {content::MainMenuScene, {"GarageButton", "NextVehicleButton", "BuyButton"}, garageRoots},
        {content::MainMenuScene, {"LevelsButton"}, {"FirstVisitPanel"}},
        {content::MainMenuScene,
         {"LevelsButton", "FirstVisitOkButton"},
         {"LevelSelection", "CoinIcon", "CoinsText"},
         {{"ML3", 1}, {"ML16", 1}}},
        {content::MainMenuScene, {"SettingsButton"}, {"SettingsPanel"}},
        {content::MainMenuScene, {"LeaderboardButton"}, {"LeaderboardScreen"}},
        {content::MainMenuScene, {"AchievementsButton"}, {"AchievementsScreen"}},
        {content::MenuScene, {}, {}},
        {content::ShowroomScene, {}, {}},
        {content::ShowroomScene, {"NextCarButton"}, {}},
        {content::ShowroomScene, {"NextCarButton", "BuyCarButton"}, {}},
    };
    for (const Screen& sc : screens) {
        fresh();
        for (const auto& [key, value] : sc.ints)
            prefs().setInt(key, value);
        open(sc.scene);
        run(0.8); // past the showroom's cool-down
        for (const std::string& b : sc.steps) {
            press(b);
            frame();
        }
        std::string label = sc.scene;
        for (const std::string& b : sc.steps)
            label += " > " + b;

        std::vector<UiElement*> elements;
        for (UiElement* e : engine().all<UiElement>()) {
            if (dynamic_cast<Panel*>(e)) continue;
            bool inScreen = sc.roots.empty();
            for (const std::string& r : sc.roots)
                inScreen = inScreen || e->object().name == r || isAncestor(&require(r), &e->object());
            if (inScreen) elements.push_back(e);
        }
        ASSERT_FALSE(elements.empty()) << label;
        for (UiElement* e : engine().all<UiElement>()) {
            const Box b = screenBox(*e);
            EXPECT_TRUE(b.left >= 0 && b.top >= 0 && b.right <= 1280 && b.bottom <= 720)
                << label << ": " << e->object().name << " runs off the screen";
        }
        for (UiElement* e : elements) {
            if (auto* t = dynamic_cast<Text*>(e)) {
                EXPECT_GE(t->fontSize, 20.0f) << label << ": " << e->object().name;
                EXPECT_TRUE(fitsOneLine(t->text, t->fontSize, t->rect.size))
                    << label << ": '" << t->text << "' is too long for " << e->object().name;
            }
            if (auto* b = dynamic_cast<Button*>(e)) {
                const bool hasFace = !b->object().getComponentsInChildren<Text>().empty();
                EXPECT_TRUE(!b->label.empty() || hasFace)
                    << label << ": " << e->object().name << " has no label";
                EXPECT_TRUE(fitsOneLine(b->label, kLabelSize, b->rect.size))
                    << label << ": '" << b->label << "' is too long for " << e->object().name;
            }
        }
        for (std::size_t i = 0; i < elements.size(); ++i)
            for (std::size_t j = i + 1; j < elements.size(); ++j) {
                SceneObject& a = elements[i]->object();
                SceneObject& b = elements[j]->object();
                if (isAncestor(&a, &b) || isAncestor(&b, &a)) continue;
                EXPECT_FALSE(overlap(screenBox(*elements[i]), screenBox(*elements[j])))
                    << label << ": " << a.name << " overlaps " << b.name;
            }
    }
}

// Each arrow goes to the nearest control that way, along the focus's row or column first, and a
// control far off to the side is not reached by the wrong arrow.
TEST_F(MenuScenes, AnArrowGoesToTheNearestControlThatWay) {
    struct Case {
        const char* what;
        int levelsOpen;            // on the level selection; 0 for the garage
        const char* showroomOrNot; // the showroom instead of the main menu
        const char* from;
        Key key;
        const char* to;
    };
    const Case cases[] = {
        {"a first visit: nothing right of level 1", 1, nullptr, "Level1Button", Key::Right, "Level1Button"},
        {"along the row", 3, nullptr, "Level1Button", Key::Right, "Level2Button"},
        {"down the column", 8, nullptr, "Level1Button", Key::Down, "Level8Button"},
        {"Buy has nothing to its right", 0, nullptr, "BuyButton", Key::Right, "BuyButton"},
        {"the garage's arrows face each other", 0, nullptr, "PreviousVehicleButton", Key::Right,
         "NextVehicleButton"},
        {"the showroom's arrows face each other", 0, content::ShowroomScene, "PreviousCarButton", Key::Right,
         "NextCarButton"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        prefs().setInt("PP", 1); // the first-visit box was dismissed before
        for (int l = 2; l <= c.levelsOpen; ++l)
            prefs().setInt(keys::family(keys::LevelUnlocked, l), 1);
        KeyPlayer keys{engine()};
        if (c.showroomOrNot) {
            open(c.showroomOrNot);
            frame();
        } else {
            open(content::MainMenuScene);
            frame();
            if (c.levelsOpen) {
                ASSERT_TRUE(keys.press("LevelsButton")) << keys.focus();
            } else {
                ASSERT_TRUE(keys.press("GarageButton")) << keys.focus();
                ASSERT_TRUE(keys.press("NextVehicleButton")) << keys.focus(); // one still to buy
            }
        }
        ASSERT_TRUE(keys.reach(c.from)) << keys.focus();
        keys.tap(c.key);
        EXPECT_EQ(keys.focus(), c.to);
    }
}

// A dialog keeps the keys: nothing behind it is reached or pressed, and once it closes the focus is
// back on the control that opened it; the same for a screen opened from the menu.
TEST_F(MenuScenes, ADialogKeepsTheFocusAndGivesItBackToItsOpener) {
    open(content::MainMenuScene);
    frame();
    KeyPlayer keys{engine()};
    ASSERT_TRUE(keys.press("GarageButton")) << keys.focus();
    ASSERT_TRUE(keys.press("NextVehicleButton")) << keys.focus();
    ASSERT_TRUE(keys.press("BuyButton")) << keys.focus();
    frame();
    ASSERT_TRUE(shown("NotEnoughNotice"));
    EXPECT_EQ(keys.focus(), "NotEnoughOkButton");
    for (Key k : {Key::Up, Key::Right, Key::Left, Key::Down, Key::Up, Key::Up}) {
        keys.tap(k);
        EXPECT_EQ(keys.focus(), "NotEnoughOkButton") << "the arrows stay in the dialog";
    }
    EXPECT_FALSE(keys.reach("ContinueButton")) << keys.focus();
    keys.tap(Key::Enter);
    EXPECT_FALSE(shown("NotEnoughNotice"));
    EXPECT_EQ(scene(), content::MainMenuScene) << "nothing behind the dialog was pressed";
    EXPECT_EQ(keys.focus(), "BuyButton") << "back on the control that opened the dialog";

    // A screen and a screen over it: each closes back to its opener.
    keys.tap(Key::Escape);
    ASSERT_TRUE(shown("MenuView"));
    EXPECT_EQ(keys.focus(), "GarageButton");
    ASSERT_TRUE(keys.press("SettingsButton")) << keys.focus();
    ASSERT_TRUE(keys.press("DisplayButton")) << keys.focus();
    keys.tap(Key::Escape);
    EXPECT_EQ(keys.focus(), "DisplayButton");
    ASSERT_TRUE(keys.press("SettingsCloseButton")) << keys.focus();
    EXPECT_EQ(keys.focus(), "SettingsButton");
}

// The free-drive hub goes on with the menu's music, at the menu's volume and held to its switch.
TEST_F(MenuScenes, TheFreeDriveHubPlaysTheMenusMusic) {
    for (const char* musicOn : {"True", "False"}) {
        SCOPED_TRACE(std::string("music on: ") + musicOn);
        fresh();
        prefs().setString(keys::MusicOn, musicOn);
        prefs().setFloat("CurVol", 0.4f);
        open(content::MainMenuScene);
        const std::string menuClip = require("MusicManager").getComponent<AudioSource>()->clip;
        press("FreeDriveButton");
        frame();
        frame();
        ASSERT_EQ(scene(), content::MenuScene);
        frame();
        AudioSource* music = nullptr;
        for (AudioSource* a : engine().all<AudioSource>())
            if (a->clip == menuClip) music = a;
        ASSERT_NE(music, nullptr) << "no music in the hub";
        EXPECT_EQ(music->isPlaying(), std::string(musicOn) == "True");
        EXPECT_TRUE(music->loop);
        EXPECT_FLOAT_EQ(engine().audioMix().volume, 0.4f);
    }
}

// Nothing of the meadow grows through the showroom's platform, corners and all.
TEST_F(MenuScenes, NoGrassGrowsThroughTheShowroomsPlatform) {
    open(content::ShowroomScene);
    SceneObject& platform = require("Platform");
    const glm::vec3 centre = platform.transform().position();
    const float half =
        platform.getComponent<MeshRenderer>()->mesh->bounds().max.x + 0.6f; // and a tuft's reach
    for (SceneObject* o : engine().activeScene().objects()) {
        if (o->parent() != object("Ground") || o->name == "Meadow") continue;
        const glm::vec3 p = o->transform().position() - centre;
        EXPECT_FALSE(std::abs(p.x) < half && std::abs(p.z) < half)
            << o->name << " at " << p.x << ", " << p.z << " stands in the platform";
    }
}
