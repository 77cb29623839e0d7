#include "ads/AdsManager1.h"
#include "platform/adnet/AdNetworks.h"
#include "platform/engine/Engine.h"

#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace eng;
using namespace eng::adnet;

namespace {

// Shortens the waits to 0.1 s per load and 0.5 s per show, so a run of 1.0 s covers a show, its
// close and the following load.
EngineConfig quickAds(VideoEnding ending = {}) {
    EngineConfig c;
    c.ads.a.loadLatency = 0.1;
    c.ads.a.showSeconds = 0.5;
    c.ads.a.videoEnding = ending;
    c.ads.b.loadLatency = 0.1;
    c.ads.b.showSeconds = 0.5;
    c.ads.b.videoEnding = ending;
    c.ads.c.loadLatency = 0.1;
    return c;
}

struct AdsManager1Test : ::testing::Test {
    std::unique_ptr<Engine> engine;
    void make(EngineConfig c = quickAds()) {
        AdsManager1::resetStatics();
        engine = std::make_unique<Engine>(std::move(c));
        engine->addScene("Boot", [](Scene& s) { s.createObject("AdsManager1").addComponent<AdsManager1>(); });
        engine->addScene("Next", [](Scene& s) { s.createObject("AdsManager1").addComponent<AdsManager1>(); });
        engine->loadSceneNow("Boot");
    }
    // A default engine exists before each test body; a test needing other settings or counters
    // back at zero calls make() again, which replaces it.
    void SetUp() override { make(); }
    void TearDown() override { AdsManager1::resetStatics(); }
    AdsManager1& manager() { return *AdsManager1::Instance(*engine); }
    void run(double seconds) { engine->runGameSeconds(seconds, 1.0f / 60.0f); }
    AdNetworkA& a() { return engine->ads().a(); }
    AdNetworkB& b() { return engine->ads().b(); }
};

} // namespace

TEST_F(AdsManager1Test, LaterManagersRemoveThemselvesAndTheFirstKeepsItsNetworkObjects) {
    AdsManager1* first = &manager();
    first->initNetworkAInterstitial("inter");
    auto interstitial = first->currentInterstitial();
    for (int i = 0; i < 2; ++i) {
        engine->loadScene("Next");
        run(0.1);
    }
    EXPECT_EQ(engine->all<AdsManager1>().size(), 1u);
    EXPECT_EQ(AdsManager1::Instance(*engine), first);
    EXPECT_EQ(first->currentInterstitial(), interstitial);
}

TEST_F(AdsManager1Test, InstanceAskedBeforeTheManagersCreationFindsItAndItStays) {
    struct EarlyCaller : Component {
        AdsManager1* found = nullptr;
        void onCreate() override { found = AdsManager1::Instance(engine()); }
    };
    AdsManager1::resetStatics();
    Engine e(quickAds());
    e.addScene("Boot", [](Scene& s) {
        s.createObject("caller").addComponent<EarlyCaller>();
        s.createObject("AdsManager1").addComponent<AdsManager1>();
    });
    e.loadSceneNow("Boot");
    auto* caller = e.first<EarlyCaller>();
    ASSERT_NE(caller->found, nullptr);
    e.runFrames(2);
    EXPECT_EQ(AdsManager1::Instance(e), caller->found);
    EXPECT_NE(e.findObject("AdsManager1"), nullptr);
    AdsManager1::resetStatics();
}

TEST_F(AdsManager1Test, ShowOnLoadOpensOnceAndHideCancelsIt) {
    for (bool hide : {false, true}) {
        make();
        manager().initNetworkAInterstitial("inter");
        manager().ShowInterstitail(); // nothing loaded yet: open on the next load
        EXPECT_TRUE(manager().showOnLoadPending());
        if (hide) manager().HideNetworkAInterstitial();
        run(3.0); // both loads complete, the ad shows (or not) and closes, the next load completes
        EXPECT_EQ(a().interstitialCounters().adsShown, hide ? 0 : 1) << "hide " << hide;
        // The show request adds a load to the one from the init call, so two fill even when hiding
        // stops the ad from opening.
        EXPECT_GE(a().interstitialCounters().loadsFilled, 2);
        EXPECT_FALSE(manager().showOnLoadPending());
        EXPECT_EQ(engine->log().count("interstitial closed."), hide ? 0u : 1u);
    }
}

TEST_F(AdsManager1Test, PlacementsPreferAReadyVideoAndFallBackToTheInterstitial) {
    using Op = void (AdsManager1::*)();
    for (Op op : {&AdsManager1::levelfailed, &AdsManager1::Levelcomplete, &AdsManager1::Levelpaused,
                  &AdsManager1::showNetworkBNetworkA}) {
        for (bool videoReady : {true, false}) {
            make();
            // The interstitial is loaded in both cases, so a zero on network A with a video ready
            // shows preference and not an ad that was missing.
            manager().initNetworkAInterstitial("inter");
            if (videoReady) manager().InitNetworkB("game");
            run(0.5);
            ASSERT_EQ(b().isReady(), videoReady);
            (manager().*op)();
            EXPECT_EQ(b().counters().adsShown, videoReady ? 1 : 0);
            EXPECT_EQ(a().interstitialCounters().adsShown, videoReady ? 0 : 1);
        }
    }
}

TEST_F(AdsManager1Test, LevelquitAsksForAVideoEvenWhenNoneIsReady) {
    ASSERT_FALSE(b().isReady());
    manager().Levelquit();
    EXPECT_EQ(b().counters().showsRequested, 1);
}

TEST_F(AdsManager1Test, BannerStartsHiddenAtTheTopRightUntilShown) {
    manager().initNetworkABanner("banner");
    run(0.5);
    ASSERT_TRUE(manager().banner()->isLoaded());
    EXPECT_FALSE(manager().banner()->isVisible());
    EXPECT_EQ(manager().banner()->position(), BannerPlace::TopRight);
    manager().showBanner();
    EXPECT_TRUE(manager().banner()->isVisible());
    AdsManager1::BannerAtLeft = true;
    manager().initNetworkABanner("banner");
    EXPECT_EQ(manager().banner()->position(), BannerPlace::TopLeft);
    AdsManager1::BannerAtLeft = false;
}

TEST_F(AdsManager1Test, RewardedVideosLogOneLinePerHandlerAndRequestTheNextOnClose) {
    manager().RequestRewardBasedVideo("rewarded");
    for (int round = 1; round <= 3; ++round) {
        run(0.5);
        ASSERT_TRUE(a().rewardBasedVideo().isLoaded()) << "round " << round;
        manager().ShowRewardBasedVideo();
        // The show ends at about 0.5 s and the next load at about 0.6 s, inside this run; after
        // round 1 the loaded line therefore stands at 2.
        run(1.0);
        Log& log = engine->log();
        // The next video has loaded again by now.
        EXPECT_EQ(log.count("HandleRewardBasedVideoLoaded event received."), std::size_t(round + 1));
        // A handler attached again for a later request would write its line twice, and round 3
        // would then count more than 3.
        for (const char* line :
             {"HandleRewardBasedVideoOpened event received", "HandleRewardBasedVideoStarted event received",
              "HandleRewardBasedVideoRewarded event received for 10 coins",
              "HandleRewardBasedVideoClosed event received"})
            EXPECT_EQ(log.count(line), std::size_t(round)) << line;
        EXPECT_EQ(engine->prefs().getString("GetReward"), "true");
        EXPECT_EQ(a().rewardedVideoCounters().loadRequests, round + 1)
            << "each close asks for exactly one more";
        EXPECT_EQ(a().rewardBasedVideo().adUnitId(), "rewarded");
    }
}

TEST_F(AdsManager1Test, ShowRewardBasedVideoWhenNothingLoadedRequestsAgain) {
    manager().RequestRewardBasedVideo("rewarded");
    // No time has passed since the request, so the 0.1 s load is unfinished; the failed show makes
    // the second request.
    manager().ShowRewardBasedVideo();
    EXPECT_TRUE(engine->log().contains("Reward based video ad is not ready yet."));
    EXPECT_EQ(a().rewardedVideoCounters().loadRequests, 2);
}

TEST_F(AdsManager1Test, SkippedNetworkBVideoLogsItsOutcomeAndGrantsNothing) {
    make(quickAds(VideoEnding::always(ShowResult::Skipped)));
    // Network B has not been initialised yet, so this first attempt has nothing to play.
    manager().ShowRewardedNetworkBADS();
    EXPECT_TRUE(engine->log().contains("AdNetworkB ad failed to fetch."));
    manager().InitNetworkB("game");
    run(0.5);
    manager().ShowRewardedNetworkBADS();
    run(1.0);
    auto lines = engine->log().lines();
    auto it = std::find(lines.begin(), lines.end(), "Skipped");
    ASSERT_NE(it, lines.end());
    ASSERT_NE(it + 1, lines.end());
    EXPECT_EQ(*(it + 1), "No award given. Result was :: Skipped");
    EXPECT_FALSE(engine->prefs().hasKey("HightScore"));
}

TEST_F(AdsManager1Test, NetworkBInitialisesOnce) {
    manager().InitNetworkB("game");
    manager().InitNetworkB("game");
    EXPECT_EQ(b().initializeCount(), 1);
}

// Network events reach the handlers only on the main thread: the log sink runs on the writing thread.
TEST_F(AdsManager1Test, HandlersRunOnTheMainThread) {
    std::vector<std::thread::id> writers;
    std::mutex m;
    engine->log().setSink([&](std::string_view line) {
        // rfind from position 0 matches a prefix, so this keeps the reward handlers' lines and the
        // interstitial's closing line.
        if (line.rfind("Handle", 0) == 0 || line == "interstitial closed.") {
            std::lock_guard lock(m);
            writers.push_back(std::this_thread::get_id());
        }
    });
    manager().RequestRewardBasedVideo("rewarded");
    manager().initNetworkAInterstitial("inter");
    run(0.5);
    manager().ShowRewardBasedVideo();
    run(1.0);
    manager().ShowInterstitail();
    run(1.0);
    // The sink holds this test's locals by reference, so it must be gone before they are.
    engine->log().setSink(nullptr);
    // One video gives six lines (loaded, opened, started, rewarded, closed, loaded again) and the
    // interstitial's close a seventh; without a minimum, an empty list would pass the loop below.
    ASSERT_GE(writers.size(), 6u);
    for (auto id : writers)
        EXPECT_EQ(id, std::this_thread::get_id());
}
