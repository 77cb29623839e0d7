// The screens of a level in the real driving scenes, as a player meets them: what the level-complete
// and game-over panels say, the finish without the checkpoint's gate, driving on after a win, and the
// pause's settings.
#include "../play/TestScenes.h"
#include "KeyPlayer.h"
#include "ScreenBox.h"
#include "content/LevelRun.h"
#include "content/Scenes.h"
#include "data/LevelTable.h"
#include "menus/LockingManagementMountain.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiNavigator.h"
#include "platform/vehicle/VehicleController.h"
#include "play/ChekpointHandler.h"
#include "play/GameMaster.h"
#include "play/TimeCounter.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

using namespace eng;

namespace {

using testscenes::resetStatics;

// A game booted through its splash (so the ad components exist), then put on `level`.
struct Game {
    Engine engine;
    explicit Game(int level) {
        resetStatics();
        testscenes::startLevel(engine, level);
        engine.runFrames(1);
    }
    ~Game() { resetStatics(); }
    GameMaster& gm() { return *engine.first<GameMaster>(); }
    bool shown(const std::string& name) const { return engine.findObject(name) != nullptr; }
    std::string text(const std::string& name) const {
        SceneObject* o = engine.findObject(name);
        Text* t = o ? o->getComponent<Text>() : nullptr;
        return t ? t->text : "<no " + name + ">";
    }
    void win(int level) {
        ASSERT_TRUE(content::driveLevel(engine, level, 120).won);
        engine.runFrames(2);
        ASSERT_TRUE(shown("LevelCompletPanel"));
    }
};

} // namespace

TEST(LevelScreens, LevelCompleteSaysTheTimeTheCheckpointsAndTheCoinsAndTheGateGoes) {
    Game game(1);
    const int checkpoints = data::findLevel(1)->checkpoints;
    const int coinsBefore = game.engine.prefs().getInt("HightScore");
    EXPECT_TRUE(game.shown("CheckpointGate")) << "the gate shows while driving";
    game.win(1);
    EXPECT_EQ(game.text("ResultText").rfind("Time taken ", 0), 0u) << game.text("ResultText");
    EXPECT_EQ(game.text("CheckpointsPassedText"),
              "Checkpoints passed " + std::to_string(checkpoints) + " / " + std::to_string(checkpoints));
    const int earned = game.engine.prefs().getInt("HightScore") - coinsBefore;
    EXPECT_GE(earned, 20 * checkpoints) << "every checkpoint pays 20";
    EXPECT_EQ(game.text("CoinsEarnedText"), "Coins earned " + std::to_string(earned));
    EXPECT_FALSE(game.shown("RouteMarkers")) << "the side arrows go at the finish";
    EXPECT_FALSE(game.shown("CheckpointGate")) << "and the checkpoint's gate with them";
    EXPECT_TRUE(game.shown("CheckPoint")) << "what rides on the checkpoint stays";
    EXPECT_TRUE(game.shown("VehicleSpawner"));
}

TEST(LevelScreens, GameOverSaysWhetherTheClockOrTheWaterEndedIt) {
    struct Case {
        const char* what;
        bool water;
        const char* says;
    };
    for (Case c : {Case{"out of time", false, "Time ran out."},
                   Case{"into a lake", true, "You drove into the water."}}) {
        SCOPED_TRACE(c.what);
        Game game(2);
        ASSERT_TRUE(testscenes::runToTheStart(game.engine));
        if (c.water) {
            SceneObject* lake = game.engine.findTagged("water");
            ASSERT_NE(lake, nullptr);
            game.engine.first<VehicleController>()->placeAt(
                lake->transform().position() + glm::vec3(0, 0.3f, 0), glm::quat(1, 0, 0, 0));
        } else {
            auto& timer = *game.engine.first<TimeCounter>();
            timer.Minutes = 0;
            timer.Seconds = 2;
        }
        game.engine.runGameSeconds(3.5);
        ASSERT_EQ(game.gm().PanelName, "GameOverPanel");
        EXPECT_EQ(game.text("GameOverHint"), c.says);
    }
}

// "Keep driving" is the controller's Continue: normal time again, pressed during the end's break
// or after it, heard again, the won level no longer lost to its clock, and the panel folded to a bar
// that still goes on to the next level.
TEST(LevelScreens, KeepDrivingRunsOnAtNormalTimeUnderABarOfNextAndMainMenu) {
    for (bool duringTheBreak : {true, false}) {
        SCOPED_TRACE(duringTheBreak ? "pressed during the break" : "pressed after it");
        Game game(1);
        game.win(1);
        if (!duringTheBreak) {
            game.engine.runGameSeconds(3.0);
            ASSERT_FLOAT_EQ(game.engine.time().timeScale, 0.01f) << "the panel over a game that barely moves";
        }
        ASSERT_TRUE(pressButton(game.engine, "KeepDrivingButton"));
        EXPECT_FLOAT_EQ(game.engine.time().timeScale, 1.0f);
        auto& timer = *game.engine.first<TimeCounter>();
        timer.Minutes = 0;
        timer.Seconds = 1;
        game.engine.runGameSeconds(4.0);
        EXPECT_FLOAT_EQ(game.engine.time().timeScale, 1.0f) << "the end's break does not slow it again";
        EXPECT_EQ(game.gm().PanelName, "LevelCompletPanel") << "a won level is not lost to its clock";
        EXPECT_FALSE(game.engine.findObject("GameManager")->getComponent<AudioSource>()->mute);
        for (const char* gone : {"NextButton", "KeepDrivingButton", "ResultText", "LevelCompletPanelBox"})
            EXPECT_FALSE(game.shown(gone)) << gone;
        for (const char* bar : {"BarNextButton", "BarMenuButton", "SpeedText", "GearText"})
            EXPECT_TRUE(game.shown(bar)) << bar;
        EXPECT_EQ(game.engine.findObject("LevelCompletPanel")->getComponent<Panel>()->color.a, 0.0f)
            << "nothing dims the drive";
        EXPECT_EQ(game.engine.prefs().getInt("ML2"), 1) << "the next level stays open";
        ASSERT_TRUE(pressButton(game.engine, "BarNextButton"));
        EXPECT_EQ(LockingManagementMountain::LevelNumberM, 2);
    }
}

// Driven on after a win, the water puts the vehicle back on the route instead of ending a level
// already won; the arrows steer and do not move a focus between the bar's buttons: Enter goes on,
// the back key is Main Menu.
TEST(LevelScreens, DrivenOnAWonLevelTheWaterPutsTheVehicleBackAndTheKeysStayOnNext) {
    Game game(2);
    game.win(2);
    ASSERT_TRUE(pressButton(game.engine, "KeepDrivingButton"));
    SceneObject* lake = game.engine.findTagged("water");
    ASSERT_NE(lake, nullptr);
    auto& car = *game.engine.first<VehicleController>();
    const glm::vec3 inTheLake = lake->transform().position() + glm::vec3(0, 0.3f, 0);
    car.placeAt(inTheLake, glm::quat(1, 0, 0, 0));
    game.engine.runGameSeconds(3.5);
    EXPECT_EQ(game.gm().PanelName, "LevelCompletPanel") << "the won level stands";
    EXPECT_FLOAT_EQ(game.engine.time().timeScale, 1.0f);
    EXPECT_GT(glm::distance(car.object().transform().position(), inTheLake), 5.0f) << "back on the route";
    // Put back on the last checkpoint, which stands in the finish: it pays nothing more.
    const int coins = game.engine.prefs().getInt("PlayerCoins");
    car.placeAt(game.engine.findTagged("Destination")->transform().position() + glm::vec3(0, 0.3f, 0),
                glm::quat(1, 0, 0, 0));
    game.engine.runGameSeconds(1.5);
    EXPECT_EQ(game.engine.prefs().getInt("PlayerCoins"), coins);
    EXPECT_FLOAT_EQ(game.engine.time().timeScale, 1.0f);

    KeyPlayer keys{game.engine};
    for (Key k : {Key::Right, Key::Left, Key::Right, Key::Down})
        keys.tap(k);
    EXPECT_EQ(keys.focus(), "BarNextButton");
    keys.tap(Key::Escape);
    keys.through(4.5);
    EXPECT_EQ(game.engine.activeScene().name(), data::scene::MainMenu);
}

namespace {

using uitest::Box;
using uitest::inside;
using uitest::overlap;
using uitest::screenBox;

bool isAncestor(const SceneObject* a, const SceneObject* of) {
    for (const SceneObject* p = of->parent(); p; p = p->parent())
        if (p == a) return true;
    return false;
}

// What shows of `root` (but its panels) lies inside the panel `frame`, nothing lies over anything
// else but its own children, and each text fits its line (a generous glyph width of the UI font).
void expectLaidOut(Engine& engine, const std::string& root, const std::string& frame) {
    SceneObject* top = engine.findObject(root);
    SceneObject* f = engine.findObject(frame);
    ASSERT_TRUE(top && f) << root << " / " << frame;
    const Box box = screenBox(*f->getComponent<Panel>());
    std::vector<UiElement*> shown;
    for (UiElement* e : top->getComponentsInChildren<UiElement>())
        if (!dynamic_cast<Panel*>(e)) shown.push_back(e);
    ASSERT_FALSE(shown.empty());
    for (UiElement* e : shown) {
        EXPECT_TRUE(inside(screenBox(*e), box)) << e->object().name << " lies outside " << frame;
        if (auto* t = dynamic_cast<Text*>(e)) {
            EXPECT_LE(t->text.size() * t->fontSize * 0.55f, t->rect.size.x)
                << "'" << t->text << "' is too long";
        }
    }
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            SceneObject &a = shown[i]->object(), &b = shown[j]->object();
            if (isAncestor(&a, &b) || isAncestor(&b, &a)) continue;
            EXPECT_FALSE(overlap(screenBox(*shown[i]), screenBox(*shown[j])))
                << a.name << " overlaps " << b.name;
        }
}

} // namespace

TEST(LevelScreens, TheCompletePanelFitsItsResultsAndButtons) {
    Game game(1);
    game.win(1);
    expectLaidOut(game.engine, "LevelCompletPanel", "LevelCompletPanelBox");
}

// The pause's settings hold the sound and music switches, the volume and the graphics quality. The
// game is muted while they are open; once play resumes the switches hold for the rest of the level.
TEST(LevelScreens, ThePausesSettingsSwitchSoundMusicVolumeAndQuality) {
    Game game(3);
    Engine& e = game.engine;
    e.prefs().setString("SoundOn", "True");
    e.prefs().setString("MusicOn", "True");
    std::vector<int> told; // what the front end that draws is told
    e.graphicsQuality().changed = [&](int q) { told.push_back(q); };
    e.runFrames(2);
    auto* music = e.findObject("GameManager")->getComponent<AudioSource>();
    ASSERT_TRUE(music->isPlaying());
    ASSERT_TRUE(pressButton(e, "PauseButton"));
    for (int i = 0; i < 400 && game.shown("LoadingSplash"); ++i) // past the pause's break
        e.frame(1.0f / 60.0f);
    ASSERT_TRUE(pressButton(e, "SettingsButton"));
    e.runFrames(1);
    EXPECT_FLOAT_EQ(e.time().timeScale, 0.0f);
    EXPECT_TRUE(music->mute) << "opening the settings mutes the game";
    for (const char* part :
         {"SoundButton", "MusicButton", "VolumeSlider", "QualityButton", "SettingsBackButton"})
        EXPECT_TRUE(game.shown(part)) << part;
    expectLaidOut(e, "SettingsPanel", "SettingsPanel");
    EXPECT_EQ(game.text("SoundOn"), "Sound: On");
    EXPECT_EQ(game.text("QualityText"), "Graphics: High");

    ASSERT_TRUE(pressButton(e, "SoundButton"));
    ASSERT_TRUE(pressButton(e, "MusicButton"));
    ASSERT_TRUE(pressButton(e, "QualityButton"));
    e.findObject("VolumeSlider")->getComponent<Slider>()->setValue(0.25f);
    e.runFrames(2);
    EXPECT_EQ(e.prefs().getString("SoundOn"), "False");
    EXPECT_EQ(e.prefs().getString("MusicOn"), "False");
    EXPECT_TRUE(game.shown("SoundOff") && game.shown("MusicOff") && !game.shown("SoundOn"));
    EXPECT_EQ(e.prefs().getInt("GraphicsQuality"), 1);
    EXPECT_EQ(told, std::vector<int>{1}) << "the same choice F10 makes";
    EXPECT_EQ(game.text("QualityText"), "Graphics: Medium");
    EXPECT_FLOAT_EQ(e.prefs().getFloat("CurVol"), 0.25f);
    EXPECT_FLOAT_EQ(e.audioMix().volume, 0.25f);

    ASSERT_TRUE(pressButton(e, "SettingsBackButton"));
    ASSERT_TRUE(pressButton(e, "ResumeButton"));
    e.runGameSeconds(1.0);
    EXPECT_EQ(game.gm().PanelName, "GamePlayPanel");
    EXPECT_FALSE(music->mute);
    EXPECT_FALSE(music->isPlaying()) << "the music switch holds once play resumes";
    EXPECT_FALSE(e.first<ChekpointHandler>()->object().getComponent<AudioSource>()->enabled())
        << "and so does the sound switch";
    EXPECT_FLOAT_EQ(e.audioMix().volume, 0.25f);
    e.graphicsQuality().changed = nullptr;
}

namespace {

// Where a text's letters stand in its box (a generous glyph width of the UI font), or a box itself.
Box inkBox(const UiElement& e) {
    Box b = screenBox(e);
    auto* t = dynamic_cast<const Text*>(&e);
    if (!t) return b;
    const float width = std::min(float(t->text.size()) * t->fontSize * 0.55f, b.right - b.left);
    const float middle = (b.top + b.bottom) * 0.5f, height = t->fontSize * 0.8f;
    if (t->align == TextAlign::Left) b.right = b.left + width;
    if (t->align == TextAlign::Right) b.left = b.right - width;
    if (t->align == TextAlign::Center) {
        const float centre = (b.left + b.right) * 0.5f;
        b = {centre - width * 0.5f, b.top, centre + width * 0.5f, b.bottom};
    }
    b.top = std::max(b.top, middle - height * 0.5f);
    b.bottom = std::min(b.bottom, middle + height * 0.5f);
    return b;
}

} // namespace

// While driving, what the player reads at a glance (the clock and the countdown, the time driven and
// the checkpoint count, the map, the speed and the gear) lies on the screen, fits its line and has
// nothing else drawn over it.
TEST(LevelScreens, TheDrivingHudLeavesTheClocksTheMapAndTheSpeedClear) {
    for (int level : {1, 15}) {
        SCOPED_TRACE("level " + std::to_string(level));
        Game game(level);
        game.engine.runGameSeconds(1.5);
        SceneObject* play = game.engine.findObject("GamePlayPanel");
        ASSERT_NE(play, nullptr);
        std::vector<UiElement*> shown;
        for (UiElement* e : play->getComponentsInChildren<UiElement>())
            if (!dynamic_cast<Panel*>(e)) shown.push_back(e);
        const Box screen{0, 0, 1280, 720};
        for (const char* name : {"TimerTex", "TimerText", "TimeDrivenText", "CheckpointText", "Minimap",
                                 "SpeedText", "SpeedUnit", "GearText"}) {
            SceneObject* o = game.engine.findObject(name);
            ASSERT_NE(o, nullptr) << name;
            UiElement* key = o->getComponent<UiElement>();
            ASSERT_NE(key, nullptr) << name;
            EXPECT_TRUE(inside(screenBox(*key), screen)) << name << " leaves the screen";
            if (auto* t = dynamic_cast<Text*>(key)) {
                EXPECT_FALSE(t->text.empty()) << name << " says nothing";
                EXPECT_LE(t->text.size() * t->fontSize * 0.55f, t->rect.size.x)
                    << "'" << t->text << "' is too long";
            }
            for (UiElement* other : shown) {
                if (other == key || isAncestor(&other->object(), o) || isAncestor(o, &other->object()))
                    continue;
                EXPECT_FALSE(overlap(inkBox(*key), inkBox(*other)))
                    << other->object().name << " lies over " << name;
            }
        }
    }
}

// The damage value starts at 100 with the vehicle whole; the HUD names it as the vehicle's condition,
// so a full figure reads as full health rather than full damage.
TEST(LevelScreens, TheHudShowsTheVehiclesConditionNotDamage) {
    Game game(1);
    game.engine.runFrames(2);
    EXPECT_EQ(game.text("DamageLabel"), "Condition");
    EXPECT_EQ(game.text("DamageText"), "100");
    EXPECT_FLOAT_EQ(game.gm().damage, 100.0f) << "the value kept is as it was";
}

// The pause's settings from the keys: Up and Down reach every control in turn, the volume among them,
// and closing the settings gives the focus back to the button that opened them.
TEST(LevelScreens, ThePausesSettingsAreWalkedControlByControlFromTheKeys) {
    Game game(1);
    Engine& e = game.engine;
    KeyPlayer keys{e};
    e.runFrames(2);
    keys.tap(Key::Escape);
    auto onScreen = [&](const std::string& name) {
        for (const auto& it : UiNavigator::screen(e))
            if (it.element->object().name == name) return true;
        return false;
    };
    for (int i = 0; i < 100 && !onScreen("SettingsButton"); ++i) // past the pause's break and its ad
        keys.through(0.1);
    ASSERT_TRUE(keys.press("SettingsButton")) << keys.focus();
    ASSERT_TRUE(game.shown("SettingsPanel"));
    ASSERT_TRUE(keys.reach("SoundButton")) << keys.focus();
    const std::vector<std::string> down = {"SoundButton", "MusicButton", "VolumeSlider", "QualityButton",
                                           "SettingsBackButton"};
    for (std::size_t i = 1; i < down.size(); ++i) {
        keys.tap(Key::Down);
        EXPECT_EQ(keys.focus(), down[i]) << "Down from " << down[i - 1];
    }
    for (std::size_t i = down.size() - 1; i > 0; --i) {
        keys.tap(Key::Up);
        EXPECT_EQ(keys.focus(), down[i - 1]) << "Up from " << down[i];
    }
    ASSERT_TRUE(keys.press("SettingsBackButton")) << keys.focus();
    EXPECT_FALSE(game.shown("SettingsPanel"));
    EXPECT_EQ(keys.focus(), "SettingsButton");
}

// What a player drives by reads largest: the time left, the speed and the checkpoint count. The
// level clock keeps its place at the top of the clock box, in a small line of its own.
TEST(LevelScreens, TheTimeLeftTheSpeedAndTheCheckpointCountAreTheLargestFigures) {
    Game game(1);
    game.engine.runGameSeconds(5.0); // past "3, 2, 1, Go!"
    SceneObject* play = game.engine.findObject("GamePlayPanel");
    ASSERT_NE(play, nullptr);
    const std::set<std::string> largest = {"TimerText", "SpeedText", "CheckpointText"};
    float smallestOfThem = 1e9f;
    for (const std::string& name : largest) {
        SceneObject* o = game.engine.findObject(name);
        ASSERT_NE(o, nullptr) << name;
        smallestOfThem = std::min(smallestOfThem, o->getComponent<Text>()->fontSize);
    }
    for (Text* t : play->getComponentsInChildren<Text>()) {
        if (largest.count(t->object().name) || t->text.empty()) continue;
        EXPECT_LT(t->fontSize, smallestOfThem) << t->object().name << " '" << t->text << "'";
    }
    Text& clock = *game.engine.findObject("TimerTex")->getComponent<Text>();
    const Box clockBox = screenBox(*game.engine.findObject("ClockBack")->getComponent<Panel>());
    EXPECT_TRUE(inside(screenBox(clock), clockBox));
    EXPECT_LT(screenBox(clock).bottom,
              screenBox(*game.engine.findObject("TimerText")->getComponent<Text>()).top)
        << "the clock stays above the countdown, at the top of its box";
    EXPECT_LE(clock.fontSize, 24.0f) << "a small line";
}

// The pause's coin figure stands beside its coin, as the HUD's does.
TEST(LevelScreens, ThePausesCoinFigureHasItsCoin) {
    Game game(1);
    auto any = [&](const std::string& name) -> SceneObject* { // shown or not
        for (SceneObject* o : game.engine.activeScene().objects())
            if (o->name == name) return o;
        return nullptr;
    };
    SceneObject* pause = any("PausePanel");
    ASSERT_NE(pause, nullptr);
    Image* coin = nullptr;
    for (Image* i : pause->getComponentsInChildren<Image>(true))
        if (i->sprite == "coin") coin = i;
    ASSERT_NE(coin, nullptr) << "no coin on the pause panel";
    SceneObject* figure = any("PauseCoinsText");
    ASSERT_NE(figure, nullptr);
    Text& t = *figure->getComponent<Text>();
    t.text = "1234";
    const Box c = screenBox(*coin), f = inkBox(t);
    EXPECT_LE(c.right, f.left) << "the coin comes first";
    EXPECT_LT(f.left - c.right, 20.0f) << "right beside the figure";
    EXPECT_TRUE(c.top < f.bottom && f.top < c.bottom) << "on the same line";
}
