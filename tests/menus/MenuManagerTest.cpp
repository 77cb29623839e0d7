#include "menus/MenuManager.h"
#include "ads/AdManager.h"
#include "platform/anim/Animation.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Ui.h"
#include "progress/Keys.h"
#include "progress/ScoreManager.h"

#include <gtest/gtest.h>

using namespace eng;

namespace {

constexpr float kDt = 0.02f;

// The main menu with its dialog, panels, animator, coin counter, the ad facade and two sounds.
struct MainMenu {
    Engine engine;
    Ref<MenuManager> menu;
    std::vector<Ref<AudioSource>> sources;

    // Takes the switches as raw strings so that tests can store values other than "True" and
    // "False".
    MainMenu(const char* sound, const char* music) {
        ScoreManager::resetStatics();
        AdManager::resetStatics();
        engine.prefs().setString(keys::SoundOn, sound);
        engine.prefs().setString(keys::MusicOn, music);
        engine.addScene("MainMenu", [this](Scene& s) {
            s.createObject("AdManager").addComponent<AdManager>();
            auto& m = s.createObject("MenuManager");
            menu = m.addComponent<MenuManager>();
            menu->escape = s.createObject("QuitDialog");
            menu->escape->setActive(false);
            menu->loadingPanel = s.createObject("LoadingPanel");
            menu->loadingPanel->setActive(false);
            // Left active, so that the back key test can see the menu hide it.
            menu->setting = s.createObject("Settings");
            auto& counter = s.createObject("ScoreManager");
            menu->score = counter.addComponent<ScoreManager>();
            menu->score->scoreText = s.createObject("Coins").addComponent<Text>();
            menu->anim = s.createObject("MenuAnimator").addComponent<Animator>();
            sources = {s.createObject("MusicManager").addComponent<AudioSource>(),
                       s.createObject("Click").addComponent<AudioSource>()};
        });
        engine.addScene("GamePlay", [](Scene&) {});
        engine.loadSceneNow("MainMenu");
        engine.frame(kDt);
    }
    // Used together with allMuted: when both give the same answer, the sources are either all
    // muted or all audible, and a half-muted state fails the test.
    bool anyMuted() {
        return std::any_of(sources.begin(), sources.end(), [](auto& s) { return s->mute; });
    }
    bool allMuted() {
        return std::all_of(sources.begin(), sources.end(), [](auto& s) { return s->mute; });
    }
};

} // namespace

TEST(MainMenu, TheBackKeyOpensTheQuitDialogAndMutesOnlyWhenBothSwitchesAreOn) {
    struct Case {
        const char* sound;
        const char* music;
        bool mutes;
    };
    for (Case c : {Case{"True", "True", true}, Case{"True", "False", false}, Case{"False", "True", false},
                   Case{"", "True", false}, Case{"true", "True", false}}) {
        MainMenu m(c.sound, c.music);
        const std::string label = std::string(c.sound) + "/" + c.music;
        m.engine.frame(kDt);
        EXPECT_FALSE(m.menu->escape->switchedOn()) << "not without the key: " << label;

        m.engine.input().setKey(Key::Escape, true);
        m.engine.frame(kDt);
        EXPECT_TRUE(m.menu->escape->switchedOn()) << label;
        EXPECT_FALSE(m.menu->setting->switchedOn()) << label;
        EXPECT_EQ(m.allMuted(), c.mutes) << label;
        EXPECT_EQ(m.anyMuted(), c.mutes) << label;

        // Muted by something else: No leaves it unless both switches are on.
        for (auto& s : m.sources)
            s->mute = true;
        m.engine.input().setKey(Key::Escape, false);
        m.menu->No();
        EXPECT_EQ(m.anyMuted(), !c.mutes) << label;
        EXPECT_TRUE(m.menu->escape->switchedOn()) << "No does not close the dialog: " << label;
    }
}

TEST(MainMenu, HoldingTheKeyReassertsTheDialogEveryFrame) {
    MainMenu m("True", "True");
    m.engine.input().setKey(Key::Escape, true);
    m.engine.frame(kDt);
    m.menu->escape->setActive(false);
    m.menu->setting->setActive(true);
    m.engine.frame(kDt);
    EXPECT_TRUE(m.menu->escape->switchedOn());
    EXPECT_FALSE(m.menu->setting->switchedOn());
}

TEST(MainMenu, YesQuits) {
    MainMenu m("True", "True");
    m.menu->yes();
    EXPECT_TRUE(m.engine.app().quitRequested());
}

TEST(MainMenu, TwoGaragePressesReturnTheView) {
    MainMenu m("True", "True");
    auto& anim = *m.menu->anim;
    // Remembers the starting value instead of assuming one, because what matters is that one press
    // flips the flag and a second restores it.
    const bool first = anim.getBool("isGarage");
    m.menu->OnGarage();
    EXPECT_NE(anim.getBool("isGarage"), first);
    m.menu->OnGarage();
    EXPECT_EQ(anim.getBool("isGarage"), first);
}

TEST(MainMenu, BackButtonHoldsTheOverlayFourSecondsAndLoadsNothing) {
    for (bool facade : {true, false}) {
        MainMenu m("True", "True");
        if (!facade) {
            AdManager::instance->object().destroy();
            m.engine.frame(kDt);
        }
        m.menu->BackBtn();
        EXPECT_TRUE(m.menu->loadingPanel->switchedOn());
        m.engine.runFrames(199, kDt);
        EXPECT_TRUE(m.menu->loadingPanel->switchedOn()) << "facade " << facade;
        m.engine.frame(kDt);
        EXPECT_FALSE(m.menu->loadingPanel->switchedOn()) << "facade " << facade;
        m.engine.runFrames(10, kDt);
        EXPECT_EQ(m.engine.activeScene().name(), "MainMenu");
        EXPECT_EQ(m.engine.sceneLoads(), 1);
        EXPECT_EQ(m.engine.log().containsSubstring("AdManager is missing"), !facade);
    }
}

TEST(MainMenu, TheCoinButtonAddsAHundredEachPress) {
    MainMenu m("True", "True");
    // 40 + 100 + 100 gives 240. No frame runs before the checks, so the presses must also have
    // saved the total.
    m.menu->score->score = 40;
    m.menu->AdScore();
    m.menu->AdScore();
    EXPECT_EQ(m.menu->score->score, 240);
    EXPECT_EQ(m.engine.prefs().getInt(keys::HightScore), 240);
}

TEST(MainMenu, StartRunsTheGameAtNormalSpeed) {
    // Uses its own engine because the time scale has to be wrong before the scene loads. The
    // menu's references are left unset, so its set-up and first frame must manage without them.
    Engine engine;
    engine.time().timeScale = 0.01f;
    engine.addScene("MainMenu", [](Scene& s) { s.createObject("MenuManager").addComponent<MenuManager>(); });
    engine.loadSceneNow("MainMenu");
    engine.frame(kDt);
    EXPECT_EQ(engine.time().timeScale, 1.0f);
}

TEST(MainMenu, StoreLinksOpenTheirSettings) {
    MainMenu m("True", "True");
    m.menu->developerPageLink = "https://store.test/dev";
    m.menu->storePageLink = "https://store.test/app";
    m.menu->MoreGames();
    m.menu->Rateus();
    EXPECT_EQ(m.engine.app().openedUrls(),
              (std::vector<std::string>{"https://store.test/dev", "https://store.test/app"}));
}
