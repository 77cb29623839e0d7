#include "ads/AdManager.h"
#include "ads/AdsManager1.h"
#include "content/Scenes.h"
#include "platform/adnet/AdNetworks.h"
#include "platform/engine/Engine.h"
#include "replay/RecordedGame.h"

#include <gtest/gtest.h>

using namespace eng;

struct BootTest : ::testing::Test {
    void SetUp() override {
        AdsManager1::resetStatics();
        AdManager::resetStatics();
    }
    void TearDown() override { SetUp(); }
};

TEST_F(BootTest, SplashLoadsTheNextSceneAfterSixSecondsAtNormalTime) {
    Engine engine;
    replay::registerRecordedGame(engine);
    engine.time().timeScale = 0.25f; // the splash puts it back
    engine.loadSceneNow(content::SplashScene);
    EXPECT_EQ(engine.time().timeScale, 1.0f);
    engine.runGameSeconds(5.98, 0.02f);
    EXPECT_EQ(engine.activeScene().name(), content::SplashScene);
    engine.runFrames(2, 0.02f);
    EXPECT_EQ(engine.activeScene().buildIndex(), 1);
    EXPECT_EQ(engine.activeScene().name(), content::MainMenuScene);
    EXPECT_EQ(engine.time().timeScale, 1.0f);
    EXPECT_TRUE(engine.ads().b().isInitialized());
    EXPECT_NE(AdsManager1::Instance(engine), nullptr) << "the manager outlives the splash";
}

TEST_F(BootTest, BootingTwiceInitialisesTheVideoNetworkOnce) {
    Engine engine;
    replay::registerRecordedGame(engine);
    engine.loadSceneNow(content::SplashScene);
    engine.runGameSeconds(6.5);
    engine.loadScene(content::SplashScene);
    engine.runGameSeconds(6.5);
    EXPECT_EQ(engine.activeScene().name(), content::MainMenuScene);
    EXPECT_EQ(engine.ads().b().initializeCount(), 1);
    EXPECT_EQ(engine.all<AdsManager1>().size(), 1u);
    EXPECT_EQ(engine.all<AdManager>().size(), 1u);
}
