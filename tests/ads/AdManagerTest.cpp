#include "ads/AdManager.h"
#include "platform/adnet/AdNetworks.h"
#include "platform/engine/Engine.h"

#include <gtest/gtest.h>

using namespace eng;
using namespace eng::adnet;

namespace {

struct AdManagerTest : ::testing::Test {
    std::unique_ptr<Engine> engine;
    // Runs in the scene builder right after the component is added, so a test can set public
    // fields before the first frame.
    std::function<void(AdManager&)> configure = [](AdManager&) {};
    void make() {
        // Cleared before the new engine replaces the old one, so a repeated make() in a loop
        // starts with no instance left from the previous pass.
        AdManager::resetStatics();
        EngineConfig c;
        c.ads.a.loadLatency = 0.1;
        c.ads.a.showSeconds = 0.5;
        engine = std::make_unique<Engine>(std::move(c));
        auto build = [this](Scene& s) { configure(s.createObject("Facade").addComponent<AdManager>()); };
        engine->addScene("Menu", build);
        engine->addScene("Again", build);
        engine->loadSceneNow("Menu");
        engine->frame(1.0f / 60);
    }
    void TearDown() override { AdManager::resetStatics(); }
    AdManager& facade() { return *AdManager::instance; }
    void run(double s) { engine->runGameSeconds(s); }
    AdNetworkA& a() { return engine->ads().a(); }
};

} // namespace

TEST_F(AdManagerTest, StartUpRequestsAdsAndNamesItsObject) {
    make();
    EXPECT_EQ(facade().object().name, "AdManager");
    EXPECT_EQ(a().interstitialsCreated(), 1);
    EXPECT_EQ(a().rewardedVideoCounters().loadRequests, 1);
    EXPECT_EQ(a().banners().size(), 1u);
}

TEST_F(AdManagerTest, ASecondFacadeRemovesItselfBeforeRequestingAnyAd) {
    make();
    AdManager* first = &facade();
    engine->loadScene("Again");
    run(0.5);
    EXPECT_EQ(engine->all<AdManager>().size(), 1u);
    EXPECT_EQ(&facade(), first);
    EXPECT_EQ(a().interstitialsCreated(), 1);
    EXPECT_EQ(a().rewardedVideoCounters().loadRequests, 1);
    EXPECT_EQ(a().banners().size(), 1u);
}

TEST_F(AdManagerTest, ShowInterstitialBeforeItsLoadShowsNothingAndRequestsAgain) {
    make();
    // One frame, about 0.017 s, has passed since start-up, short of the 0.1 s load; the call finds
    // nothing to show and creates a second interstitial.
    facade().showInterstitial();
    EXPECT_EQ(a().interstitialCounters().adsShown, 0);
    EXPECT_EQ(a().interstitialsCreated(), 2);
    run(0.5);
    facade().showInterstitial();
    EXPECT_EQ(a().interstitialCounters().adsShown, 1);
    run(1.0);
    // The one shown ad yields two identical lines because opening and closing log the same text;
    // the 1.0 s run outlasts the 0.5 s show.
    EXPECT_EQ(engine->log().count("OnAdLoaded event received."), 2u) << "opening and closed handlers";
}

TEST_F(AdManagerTest, BannerEdgeFollowsIsOnTop) {
    for (bool top : {true, false}) {
        configure = [top](AdManager& m) { m.isOnTop = top; };
        make();
        EXPECT_EQ(AdManager::banner()->position(), top ? BannerPlace::Top : BannerPlace::Bottom);
    }
}

TEST_F(AdManagerTest, RewardSetsTheTextAndPaysNothing) {
    make();
    facade().onRewardedVideoEvent(Reward{"coins", 10.0});
    EXPECT_EQ(facade().rewardedVideoText(), "Rewarded Video Reward: 10 coins");
    facade().onRewardedVideoEvent(Reward{"gems", 2.5});
    EXPECT_EQ(facade().rewardedVideoText(), "Rewarded Video Reward: 2.5 gems");
    EXPECT_FALSE(engine->prefs().hasKey("HightScore"));
}

TEST_F(AdManagerTest, KnownChannelClearsTheCommonLink) {
    for (int channel : {1, 7}) {
        configure = [channel](AdManager& m) {
            m.channelName = channel;
            m.AllCommonUrl = "link";
        };
        make();
        EXPECT_EQ(facade().AllCommonUrl, channel == 1 ? "" : "link");
    }
}

TEST_F(AdManagerTest, OpenMenuSceneLogsOnceAfterItsWait) {
    make();
    const std::string line = "-------- CallToOpenMenuScene IsFromXml=True";
    facade().startSequence(facade().OpenMenuScene(0.5f, true));
    // 0.45 s falls just short of the 0.5 s wait; the next 0.1 s passes it at 0.55 s.
    run(0.45);
    EXPECT_FALSE(engine->log().contains(line));
    run(0.1);
    EXPECT_TRUE(engine->log().contains(line));
    EXPECT_TRUE(facade().IsMenuLoaded);
    // IsMenuLoaded is already true; this sequence gets five times its 0.1 s wait and must still
    // log nothing.
    facade().startSequence(facade().OpenMenuScene(0.1f, false));
    run(0.5);
    EXPECT_EQ(engine->log().count(line), 1u);
    EXPECT_FALSE(engine->log().contains("-------- CallToOpenMenuScene IsFromXml=False"));
}

TEST_F(AdManagerTest, DebugOverlayOnlyWhenAskedAndLoadFullDoesNothing) {
    make();
    engine->frame(1.0f / 60);
    EXPECT_TRUE(engine->gui().drawn().empty());
    facade().isDebug = true;
    engine->frame(1.0f / 60);
    std::vector<std::string> labels;
    for (auto& d : engine->gui().drawn())
        labels.push_back(d.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Load Full", "Load Video", "Show Banner", "Show Full",
                                                "Show Video", "Hide Banner"}));
    EXPECT_EQ(engine->gui().drawn()[3].rect.x, 200);
    int created = a().interstitialsCreated(), videos = a().rewardedVideoCounters().loadRequests;
    // A press is followed by a frame so the overlay can act on it before the counters are compared
    // with the values taken above.
    engine->gui().press("Load Full");
    engine->frame(1.0f / 60);
    EXPECT_EQ(a().interstitialsCreated(), created);
    EXPECT_EQ(a().rewardedVideoCounters().loadRequests, videos);
    engine->gui().press("Load Video");
    engine->frame(1.0f / 60);
    EXPECT_EQ(a().rewardedVideoCounters().loadRequests, videos + 1);
}

TEST_F(AdManagerTest, NetworkLinkAnswersTheNetworkQuestion) {
    make();
    for (auto [r, expected] : {std::pair{NetworkLink::None, false}, std::pair{NetworkLink::Mobile, true},
                               std::pair{NetworkLink::Local, true}}) {
        engine->app().setNetworkLink(r);
        EXPECT_EQ(facade().isWifi_OR_Data_Availble(), expected);
    }
}

TEST_F(AdManagerTest, AdBreakWithoutAFacadeGoesOnWithALogLine) {
    // No scene is loaded here, so no facade exists; the engine passed in supplies the log.
    AdManager::resetStatics();
    Engine e;
    AdManager::showInterstitialOnInstance(e);
    EXPECT_TRUE(e.log().containsSubstring("AdManager is missing"));
}
