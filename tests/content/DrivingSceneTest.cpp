#include "content/DrivingScene.h"
#include "ads/AdManager.h"
#include "ads/AdsManager1.h"
#include "content/Scenes.h"
#include "menus/LockingManagementMountain.h"
#include "progress/ScoreManager.h"
#include "replay/RecordedGame.h"

#include <gtest/gtest.h>

using namespace eng;

namespace {
struct DrivingSceneTest : ::testing::Test {
    void SetUp() override {
        LockingManagementMountain::LevelNumberM = 1;
        ScoreManager::resetStatics();
        AdManager::resetStatics();
        AdsManager1::resetStatics();
    }
    void TearDown() override { SetUp(); }
};

// Looks for case-sensitive fragments and stops at the first match, copying that line to `bad`. On
// a clean log `bad` is left unchanged.
bool cleanLog(const Log& log, std::string* bad) {
    for (auto& l : log.lines())
        for (const char* word : {"Exception", "missing", "not set", "failed", "no vehicle"})
            if (l.find(word) != std::string::npos) {
                *bad = l;
                return false;
            }
    return true;
}
} // namespace

TEST_F(DrivingSceneTest, EveryLevelNumberLoadsInEitherScene) {
    for (const char* scene : {content::GamePlayScene, content::ChallengeScene}) {
        for (int level : {1, 5, 14, 15, 19, 28, 29, 30, 31}) {
            Engine engine;
            replay::registerRecordedGame(engine);
            LockingManagementMountain::LevelNumberM = level;
            engine.loadSceneNow(scene);
            engine.runFrames(3);
            std::string bad;
            EXPECT_TRUE(cleanLog(engine.log(), &bad)) << scene << " level " << level << ": " << bad;
            EXPECT_NE(engine.findTagged("Player"), nullptr) << scene << " level " << level;
            SetUp();
        }
    }
}
