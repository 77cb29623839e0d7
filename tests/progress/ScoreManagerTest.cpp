#include "progress/ScoreManager.h"
#include "platform/engine/Engine.h"

#include <climits>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

struct ScoreManagerTest : ::testing::Test {
    eng::Engine engine;
    ScoreManager* counter = nullptr;
    eng::Text* shown = nullptr;

    void SetUp() override {
        ScoreManager::resetStatics();
        engine.addScene("Coins", [](eng::Scene& s) {
            auto& t = s.createObject("CoinText").addComponent<eng::Text>();
            s.createObject("ScoreManager").addComponent<ScoreManager>().scoreText = &t;
        });
        // A scene with no counter, used to see what Instance gives once the old one is gone.
        engine.addScene("Empty", [](eng::Scene&) {});
    }
    void TearDown() override { ScoreManager::resetStatics(); }

    void load() {
        engine.loadSceneNow("Coins");
        counter = engine.first<ScoreManager>();
        shown = engine.findObject("CoinText")->getComponent<eng::Text>();
    }
    int stored() { return engine.prefs().getInt("HightScore"); }
};

} // namespace

TEST_F(ScoreManagerTest, AFreshInstallShowsZeroAndCreatesTheBalanceOnTheFirstFrame) {
    load();
    // Loading alone writes nothing; the key appears only once a frame has run.
    ASSERT_FALSE(engine.prefs().hasKey("HightScore"));
    engine.frame(0.02f);
    EXPECT_EQ(shown->text, "0");
    EXPECT_TRUE(engine.prefs().hasKey("HightScore"));
    EXPECT_EQ(stored(), 0);
}

TEST_F(ScoreManagerTest, TheStoredBalanceCarriesIntoTheScene) {
    engine.prefs().setInt("HightScore", 250);
    load();
    engine.frame(0.02f);
    EXPECT_EQ(counter->score, 250);
    EXPECT_EQ(shown->text, "250");
}

TEST_F(ScoreManagerTest, EveryAdditionIsShownAndStoredAtOnce) {
    engine.prefs().setInt("HightScore", 10);
    load();
    engine.frame(0.02f);
    // Two checkpoints and a scoring chain pass.
    for (auto [add, total] : {std::pair{20, 30}, {20, 50}, {50, 100}}) {
        counter->AddScore(add);
        EXPECT_EQ(stored(), total) << "written without waiting for a frame";
        EXPECT_EQ(shown->text, std::to_string(total));
    }
}

TEST_F(ScoreManagerTest, ADirectWriteReachesTextAndStoreOnTheNextFrame) {
    engine.prefs().setInt("HightScore", 500);
    load();
    engine.frame(0.02f);
    counter->score = 380; // a purchase in the garage
    // The store still holds the old 500 here, as a plain field write triggers no save. The next
    // frame carries 380 to both the text and the store.
    EXPECT_EQ(stored(), 500);
    engine.frame(0.02f);
    EXPECT_EQ(shown->text, "380");
    EXPECT_EQ(stored(), 380);
}

TEST_F(ScoreManagerTest, BalanceHasNoBoundsAndWrapsLikeA32BitCounter) {
    struct Case {
        int start;
        bool add;
        int amount;
        int result;
    };
    load();
    engine.frame(0.02f);
    // Nothing clamps at zero, so 30 - 50 gives -20. At the ends the value wraps: INT_MAX + 1
    // becomes INT_MIN and INT_MIN - 1 becomes INT_MAX.
    for (Case c : {Case{30, false, 50, -20}, Case{0, false, 1, -1}, Case{INT_MAX, true, 1, INT_MIN},
                   Case{INT_MIN, false, 1, INT_MAX}, Case{-5, true, 5, 0}}) {
        counter->score = c.start;
        if (c.add)
            counter->AddScore(c.amount);
        else
            counter->MinusScore(c.amount);
        EXPECT_EQ(counter->score, c.result);
        EXPECT_EQ(shown->text, std::to_string(c.result));
        EXPECT_EQ(stored(), c.result);
    }
}

TEST_F(ScoreManagerTest, InstanceFindsTheLoadedScenesCounterAgainAfterASceneChange) {
    load();
    EXPECT_EQ(ScoreManager::Instance(engine), counter);
    engine.loadSceneNow("Empty");
    EXPECT_EQ(ScoreManager::Instance(engine), nullptr);
    load();
    // The second load replaced counter, so this compares against the new scene's object. A cached
    // pointer to the first one would not match.
    EXPECT_EQ(ScoreManager::Instance(engine), counter) << "the new scene's counter, not the destroyed one";
}

TEST_F(ScoreManagerTest, WithoutATextTheBalanceIsStillKept) {
    load();
    // Only the reference is dropped; the text object itself stays in the scene.
    counter->scoreText.reset();
    engine.runFrames(3, 0.02f);
    counter->AddScore(20);
    EXPECT_EQ(stored(), 20);
    // Three frames and an addition all meet the missing text, yet the message may appear just
    // once.
    EXPECT_EQ(engine.log().count(
                  "ScoreManager on 'ScoreManager': scoreText is not set; the balance is kept but not shown"),
              1u);
}

// On the real store: each change is committed when it happens, not at the next frame or at quit.
TEST(ScoreManagerOnDisk, EveryChangeIsCommittedAtOnceAndSurvivesAReopen) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test processes running at the same time out of each other's
    // directory. Leftovers under the same name are removed first.
    const fs::path dir = fs::temp_directory_path() / ("coins-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / eng::PrefsStore::kFileName;
    ScoreManager::resetStatics();
    {
        // Declared before the engine and so destroyed after it, which keeps the log alive as long
        // as the store that was opened with it.
        eng::Log storeLog;
        eng::EngineConfig config;
        config.prefs = eng::PrefsStore::open(file, storeLog);
        eng::Engine engine(std::move(config));
        ASSERT_TRUE(engine.prefs().onDisk());
        engine.addScene("Coins",
                        [](eng::Scene& s) { s.createObject("ScoreManager").addComponent<ScoreManager>(); });
        engine.loadSceneNow("Coins");
        // Lets the counter create its stored balance first, so the commits counted below come from
        // the additions alone.
        engine.frame(0.02f);
        auto* counter = ScoreManager::Instance(engine);
        for (int add : {20, 20, 50}) {
            const auto before = engine.prefs().commitCount();
            counter->AddScore(add);
            // Exactly one commit per addition: none would mean the write was put off, and two
            // would mean it was saved twice.
            EXPECT_EQ(engine.prefs().commitCount(), before + 1);
        }
        // An unchanged balance costs no commit, though it is saved every frame.
        const auto settled = engine.prefs().commitCount();
        engine.runFrames(10, 0.02f);
        EXPECT_EQ(engine.prefs().commitCount(), settled);
    }
    eng::Log log;
    // The inner block has ended, so the first engine is gone and this reads what reached the file:
    // 20 + 20 + 50 = 90.
    EXPECT_EQ(eng::PrefsStore::open(file, log)->getInt("HightScore"), 90);
    ScoreManager::resetStatics();
    fs::remove_all(dir);
}
