#include "menus/LockingManagementMountain.h"
#include "ads/AdManager.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Ui.h"
#include "progress/Keys.h"
#include "progress/ScoreManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

using namespace eng;

namespace {

constexpr float kDt = 0.02f;

// The level-selection screen with a button and a lock overlay for each of levels 2 to 28.
struct LevelSelect {
    Engine engine;
    Ref<LockingManagementMountain> screen;

    explicit LevelSelect(const std::function<void(PrefsStore&)>& saved = {}, int lockCount = 27,
                         EngineConfig config = {})
        : engine(std::move(config)) {
        LockingManagementMountain::LevelNumberM = 1;
        AdManager::resetStatics();
        ScoreManager::resetStatics();
        if (saved) saved(engine.prefs());
        engine.addScene("LevelSelect", [this, lockCount](Scene& s) {
            auto& o = s.createObject("LevelSelection");
            screen = o.addComponent<LockingManagementMountain>();
            auto& pp = s.createObject("FirstVisitPanel");
            pp.setActive(false);
            screen->PP = pp;
            screen->LoadingSplash = s.createObject("LoadingSplash");
            s.createObject("ScoreManager").addComponent<ScoreManager>().scoreText =
                s.createObject("Coins").addComponent<Text>();
            for (int level = 2; level <= 28; ++level) {
                screen->LevelsNo.push_back(&s.createObject("Level" + std::to_string(level)));
                if (level - 2 < lockCount)
                    screen->LevelLocked.push_back(&s.createObject("Lock" + std::to_string(level)));
            }
        });
        for (const char* name : {"GamePlay", "Challenge"})
            engine.addScene(name, [](Scene&) {});
        engine.loadSceneNow("LevelSelect");
        engine.frame(kDt);
    }
    bool open(int level) { return screen->LevelsNo[level - 2]->switchedOn(); }
    bool locked(int level) { return screen->LevelLocked[level - 2]->switchedOn(); }
    bool splash() { return screen->LoadingSplash->switchedOn(); }
    std::string scene() { return engine.activeScene().name(); }
};

} // namespace

// The stored value must be exactly 1, so 2, 0 and -1 leave a level locked. Levels do not depend on
// each other: level 5 opens while levels 2 to 4 stay locked.
TEST(LevelSelection, EachLevelOpensOnItsOwnKeyHoldingExactlyOne) {
    struct Case {
        const char* what;
        std::map<int, int> ml; // "ML" + level -> stored value
        std::vector<int> openLevels;
    };
    const std::vector<Case> cases = {
        {"fresh install", {}, {}},
        {"a later level without the earlier ones", {{5, 1}}, {5}},
        {"only the value 1 opens", {{7, 2}, {8, 0}, {9, -1}}, {}},
        {"the last level", {{28, 1}, {2, 1}}, {2, 28}},
    };
    for (const Case& c : cases) {
        LevelSelect s([&](PrefsStore& p) {
            for (auto [level, value] : c.ml)
                p.setInt(keys::family(keys::LevelUnlocked, level), value);
        });
        for (int level = 2; level <= 28; ++level) {
            const bool expectOpen = std::count(c.openLevels.begin(), c.openLevels.end(), level) > 0;
            EXPECT_EQ(s.open(level), expectOpen) << c.what << ", level " << level;
            EXPECT_EQ(s.locked(level), !expectOpen) << c.what << ", level " << level;
        }
        // The logged text is the size of the level list, written once for each entry. Both numbers
        // are therefore 27, and both change if the fixture gets another number of levels.
        EXPECT_EQ(s.engine.log().count("27"), 27u) << "one line per level element";
    }
}

TEST(LevelSelection, AShortLockListIsLoggedAndTheButtonsStillShowRight) {
    // 25 overlays cover levels 2 to 26. Level 28 is unlocked in the store, so its button must open
    // even though it has no overlay to hide.
    LevelSelect s([](PrefsStore& p) { p.setInt("ML28", 1); }, 25);
    EXPECT_TRUE(s.engine.log().contains("LockingManagementMountain: level 27 has no lock overlay"));
    EXPECT_TRUE(s.engine.log().contains("LockingManagementMountain: level 28 has no lock overlay"));
    EXPECT_FALSE(s.open(27));
    EXPECT_TRUE(s.open(28));
    EXPECT_TRUE(s.locked(26));
}

TEST(LevelSelection, FirstVisitPanelShowsUntilDismissed) {
    struct Case {
        std::optional<std::string> pp;
        bool shown;
    };
    for (const Case& c : {Case{std::nullopt, true}, Case{"", false}, Case{"Yes", false}, Case{"No", false}}) {
        LevelSelect s([&](PrefsStore& p) {
            if (c.pp) p.setString(keys::FirstVisitSeen, *c.pp);
        });
        EXPECT_EQ(s.screen->PP->switchedOn(), c.shown) << (c.pp ? "'" + *c.pp + "'" : "absent");
    }

    LevelSelect s;
    s.screen->PPP();
    EXPECT_FALSE(s.screen->PP->switchedOn());
    EXPECT_EQ(s.engine.prefs().getString(keys::FirstVisitSeen), "Yes");
    s.engine.loadScene("LevelSelect");
    s.engine.frame(kDt);
    s.engine.frame(kDt);
    EXPECT_FALSE(s.screen->PP->switchedOn()) << "stays dismissed on the next visit";
}

TEST(LevelSelection, SetUpHidesTheLoadingSplash) {
    LevelSelect s;
    EXPECT_FALSE(s.splash());
}

TEST(LevelSelection, ALevelButtonLoadsItsSceneFourSecondsLater) {
    struct Case {
        void (LockingManagementMountain::*press)();
        int level;
        const char* scene;
    };
    // Levels 14 and 15 sit on either side of the change from one scene to the other, and 1 and 28
    // are the outer ends.
    for (Case c : {Case{&LockingManagementMountain::LoadLevel1, 1, "GamePlay"},
                   Case{&LockingManagementMountain::LoadLevel14, 14, "GamePlay"},
                   Case{&LockingManagementMountain::LoadLevel15, 15, "Challenge"},
                   Case{&LockingManagementMountain::LoadLevel28, 28, "Challenge"}}) {
        LevelSelect s;
        (s.screen.get()->*c.press)();
        EXPECT_EQ(LockingManagementMountain::LevelNumberM, c.level);
        EXPECT_TRUE(s.splash());
        s.engine.runFrames(199, kDt); // 3.98 s
        EXPECT_EQ(s.scene(), "LevelSelect") << "level " << c.level;
        s.engine.frame(kDt);
        EXPECT_EQ(s.scene(), c.scene) << "level " << c.level;
        EXPECT_EQ(LockingManagementMountain::LevelNumberM, c.level) << "outlives the scene";
    }
}

// The fixture creates no AdManager. After 99 frames, 1.98 s have passed and nothing is logged. The
// 100th frame reaches 2 s and logs the missing ad, and the remaining 2 s bring the level up at the
// usual four.
TEST(LevelSelection, WithoutTheAdFacadeTheLevelStillStartsOnTime) {
    LevelSelect s;
    s.screen->LoadLevel3();
    s.engine.runFrames(99, kDt);
    const char* noAd = "AdManager is missing: the ad break goes on without an interstitial";
    EXPECT_FALSE(s.engine.log().contains(noAd)) << "the interstitial is asked for 2 s after the press";
    s.engine.frame(kDt);
    EXPECT_TRUE(s.engine.log().contains(noAd));
    s.engine.runGameSeconds(2.0);
    EXPECT_EQ(s.scene(), "GamePlay") << "no ad does not hold up the level";
}

TEST(LevelSelection, WaitsCountGameTime) {
    LevelSelect s;
    s.screen->LoadLevel2();
    // At half speed a frame adds 0.01 s of game time, so 399 frames give 3.99 s and the 400th
    // completes the four seconds.
    s.engine.time().timeScale = 0.5f;
    s.engine.runFrames(399, kDt);
    EXPECT_EQ(s.scene(), "LevelSelect");
    s.engine.frame(kDt);
    EXPECT_EQ(s.scene(), "GamePlay");
}

TEST(LevelSelection, FreeCoinsDoNothingWithoutAReadyVideo) {
    LevelSelect s; // the video network is never initialised, so no video is ready
    ASSERT_FALSE(s.engine.ads().b().isReady());
    s.screen->freecash();
    EXPECT_FALSE(s.splash());
    // With no sequence running, nothing is left that could show the splash or pay coins later. The
    // three seconds that follow confirm it.
    EXPECT_EQ(s.screen->runningSequences(), 0);
    s.engine.runGameSeconds(3.0);
    EXPECT_FALSE(s.splash());
    EXPECT_EQ(s.engine.ads().b().counters().showsRequested, 0);
    EXPECT_EQ(ScoreManager::Instance(s.engine)->score, 0);
}

TEST(LevelSelection, FreeCoinsPayAHundredHoweverTheVideoEnds) {
    using adnet::ShowResult;
    for (ShowResult ending : {ShowResult::Finished, ShowResult::Skipped, ShowResult::Failed}) {
        EngineConfig config;
        config.ads.b.loadLatency = 0.1;
        config.ads.b.videoEnding = adnet::VideoEnding::always(ending);
        LevelSelect s([](PrefsStore& p) { p.setInt(keys::HightScore, 30); }, 27, std::move(config));
        // The fixture does not start the video network. With a load latency of 0.1 s, the 0.2 s
        // run below is enough for a video to be ready.
        s.engine.ads().b().initialize("offroad-game-b");
        s.engine.runGameSeconds(0.2);
        ASSERT_TRUE(s.engine.ads().b().isReady());

        s.screen->freecash();
        EXPECT_TRUE(s.splash());
        // The request falls on the 40th frame, at 0.8 s. The payment comes with it, 30 + 100 =
        // 130, before the video's ending can matter. The splash goes 100 frames later, 2 s after
        // the request.
        s.engine.runFrames(39, kDt); // 0.78 s
        EXPECT_EQ(s.engine.ads().b().counters().showsRequested, 0);
        s.engine.frame(kDt);
        EXPECT_EQ(s.engine.ads().b().counters().showsRequested, 1) << int(ending);
        EXPECT_EQ(ScoreManager::Instance(s.engine)->score, 130) << "paid on the request: " << int(ending);
        EXPECT_EQ(s.engine.prefs().getInt(keys::HightScore), 130);
        s.engine.runFrames(99, kDt);
        EXPECT_TRUE(s.splash());
        s.engine.frame(kDt);
        EXPECT_FALSE(s.splash()) << int(ending);
        s.engine.runGameSeconds(5.0);
        EXPECT_EQ(ScoreManager::Instance(s.engine)->score, 130) << "and only once: " << int(ending);
    }
}

// The per-element count line is a debug line: kept in the log, not echoed on a player's terminal.
TEST(LevelSelection, TheElementCountLineStaysOffAWarningsOnlyTerminal) {
    LevelSelect screen;
    screen.engine.log().setEcho(true, LogLevel::Warning);
    // Drops the lines logged when the fixture first loaded the scene. Without this the count would
    // include two loads instead of one.
    screen.engine.log().clear();
    testing::internal::CaptureStderr();
    screen.engine.loadSceneNow("LevelSelect");
    screen.engine.frame(kDt);
    EXPECT_EQ(screen.engine.log().count("27"), 27u);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.find("27\n"), std::string::npos) << printed;
}
