#include "platform/adnet/AdNetworks.h"
#include "platform/adnet/Event.h"
#include "platform/adnet/LoadOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace eng::adnet {
namespace {

// Makes the token a subscription is tied to. An owner dies when a test sets alive to false, not
// when its pointer is dropped: one test passes a temporary token and its handler still has to run.
Life newOwner() {
    return std::make_shared<LifeToken>();
}

// ---------------------------------------------------------------------------------------------
// Event on its own

TEST(AdEventTest, RaisingOnlyQueuesTheCallsWhichRunInAttachmentOrder) {
    MainThreadQueue queue;
    Event<int> event(queue);
    std::vector<std::string> calls;
    Life owner = newOwner();
    // Kept in a variable so that the very same handler can be attached a second time below.
    auto first = [&](int v) { calls.push_back("first " + std::to_string(v)); };
    event.subscribe(owner, first);
    event.subscribe(owner, [&](int v) { calls.push_back("second " + std::to_string(v)); });
    event.subscribe(owner, first); // attached twice: runs twice

    event.raise(7);
    EXPECT_TRUE(calls.empty());
    for (auto& call : queue.take())
        call();
    EXPECT_EQ(calls, (std::vector<std::string>{"first 7", "second 7", "first 7"}));
    // The count is of subscriptions, not owners or distinct handlers: one owner with a repeated
    // handler makes 3.
    EXPECT_EQ(event.subscriberCount(), 3u);
}

TEST(AdEventTest, OwnerDyingBetweenRaiseAndDrainSkipsOnlyItsHandler) {
    MainThreadQueue queue;
    Event<> event(queue);
    std::vector<std::string> calls;
    Life doomed = newOwner();
    Life survivor = newOwner();
    event.subscribe(doomed, [&] { calls.push_back("doomed"); });
    event.subscribe(survivor, [&] { calls.push_back("survivor"); });
    // A null owner means the handler has no lifetime to follow, so it runs whoever else has died.
    event.subscribe(nullptr, [&] { calls.push_back("unowned"); });

    event.raise();
    // The calls are queued by now, so checking the owner only in raise() would still run the
    // doomed handler. The check has to be made when each call runs.
    doomed->alive = false;
    for (auto& call : queue.take())
        call();
    EXPECT_EQ(calls, (std::vector<std::string>{"survivor", "unowned"}));
    // The dead owner's subscription is gone from the count as well: 3 attached, 2 left.
    EXPECT_EQ(event.subscriberCount(), 2u);
}

TEST(AdEventTest, HandlerKillingALaterOwnerInTheSameDrainSkipsIt) {
    MainThreadQueue queue;
    Event<> event(queue);
    Life killer = newOwner();
    Life victim = newOwner();
    bool victimRan = false;
    // Attached first so that it runs first, as calls run in attachment order. The victim's call is
    // already in the batch being drained when its owner dies.
    event.subscribe(killer, [&] { victim->alive = false; });
    event.subscribe(victim, [&] { victimRan = true; });
    event.raise();
    for (auto& call : queue.take())
        call();
    EXPECT_FALSE(victimRan);
}

TEST(AdEventTest, RaisedOnAnotherThreadRunsOnTheMainThread) {
    MainThreadQueue queue;
    Event<std::string> event(queue);
    // Empty until the handler runs, which tells "not run yet" apart from "ran on the wrong
    // thread".
    std::optional<std::thread::id> ranOn;
    std::string got;
    event.subscribe(newOwner(), [&](std::string s) {
        ranOn = std::this_thread::get_id();
        got = std::move(s);
    });
    std::thread other([&] { event.raise("hello"); });
    // Joining first means the raise is over, so the empty check below shows that raising ran
    // nothing, not that the thread was slow.
    other.join();
    EXPECT_FALSE(ranOn.has_value());
    for (auto& call : queue.take())
        call();
    EXPECT_EQ(ranOn, queue.mainThreadId());
    EXPECT_EQ(got, "hello");
}

// ---------------------------------------------------------------------------------------------
// The networks, driven by a fake frame loop: tick, then drain the queue on the main thread.

class AdNetworksTest : public ::testing::Test {
  protected:
    // Starts a test, or one case of a loop, on new networks with the clock at zero. The old ones
    // are destroyed before the new ones are built, which plain assignment would do the other way
    // round. The queue, log and trace carry over, so loops that compare the trace clear it
    // themselves.
    void make(AdSimulatorSettings settings = {}) {
        nets.reset();
        nets = std::make_unique<AdNetworks>(queue, std::move(settings), &log);
    }

    // Plays one frame of the game loop. What the tick raises is handled in the same frame, because
    // the drain comes after it; swapping the two would deliver each event a frame late.
    void frame(double dt) {
        nets->tick(dt);
        for (auto& call : queue.take())
            call();
    }

    // Runs frames of `step` seconds until `seconds` have passed.
    void advance(double seconds, double step = 0.05) {
        // Rounded, not truncated: a quotient such as 2.9 / 0.05 may land just under 58, and
        // cutting it to 57 would lose a frame.
        long frames = std::lround(seconds / step);
        for (long i = 0; i < frames; ++i)
            frame(step);
    }

    // Records every event of the rewarded video and the given interstitial into `trace`.
    void traceRewardedVideo() {
        RewardVideo& video = nets->a().rewardBasedVideo();
        video.whenLoaded.subscribe(owner, [this] { trace.push_back("video loaded"); });
        video.whenLoadFailed.subscribe(owner,
                                       [this](std::string m) { trace.push_back("video failed: " + m); });
        video.whenOpening.subscribe(owner, [this] { trace.push_back("video opening"); });
        video.whenStarted.subscribe(owner, [this] { trace.push_back("video started"); });
        video.whenRewarded.subscribe(owner, [this](Reward r) {
            std::ostringstream s;
            s << "video rewarded " << r.amount << " " << r.type;
            trace.push_back(s.str());
        });
        video.whenClosed.subscribe(owner, [this] { trace.push_back("video closed"); });
    }

    void traceInterstitial(FullScreenAd& ad) {
        ad.whenLoaded.subscribe(owner, [this] { trace.push_back("interstitial loaded"); });
        ad.whenLoadFailed.subscribe(owner,
                                    [this](std::string m) { trace.push_back("interstitial failed: " + m); });
        ad.whenOpening.subscribe(owner, [this] { trace.push_back("interstitial opening"); });
        ad.whenClosed.subscribe(owner, [this] { trace.push_back("interstitial closed"); });
    }

    // Gives network B a callback that writes its result into the same trace as network A's events,
    // so the order between the two can be compared.
    std::function<void(ShowResult)> recordResult() {
        return [this](ShowResult r) { trace.push_back(std::string("B result ") + toString(r)); };
    }

    static LoadOptions request() { return LoadOptions{}; }

    MainThreadQueue queue;
    Log log;
    Life owner = newOwner();
    std::vector<std::string> trace;
    // Declared last so that it is destroyed first, while the queue and log handed to it in make()
    // still exist.
    std::unique_ptr<AdNetworks> nets;
};

using Trace = std::vector<std::string>;

// Every kind of load, each with a way to ask for it and a way to see that it is in.
struct LoadCase {
    const char* name;
    // The second argument lets a request hand back the ad object it made, with its type erased.
    // Without it the object would die when the request returns, and a dropped interstitial gets no
    // load event. Kinds reached through their network leave it empty.
    std::function<void(AdNetworks&, std::shared_ptr<void>&)> request;
    std::function<bool(AdNetworks&, const std::shared_ptr<void>&)> loaded;
};

const std::vector<LoadCase>& loadCases() {
    static const std::vector<LoadCase> cases = {
        {"interstitial",
         [](AdNetworks& n, std::shared_ptr<void>& keep) {
             auto ad = n.a().createInterstitial("inter-unit");
             ad->loadAd(LoadOptions{});
             keep = ad;
         },
         [](AdNetworks&, const std::shared_ptr<void>& keep) {
             return std::static_pointer_cast<FullScreenAd>(keep)->isLoaded();
         }},
        {"rewarded video",
         [](AdNetworks& n, std::shared_ptr<void>&) {
             n.a().rewardBasedVideo().loadAd(LoadOptions{}, "video-unit");
         },
         [](AdNetworks& n, const std::shared_ptr<void>&) { return n.a().rewardBasedVideo().isLoaded(); }},
        {"banner",
         [](AdNetworks& n, std::shared_ptr<void>& keep) {
             auto banner = n.a().createBanner("banner-unit", BannerFormat::Standard, BannerPlace::Top);
             banner->loadAd(LoadOptions{});
             keep = banner;
         },
         [](AdNetworks&, const std::shared_ptr<void>& keep) {
             return std::static_pointer_cast<BannerSlot>(keep)->isLoaded();
         }},
        {"network B video", [](AdNetworks& n, std::shared_ptr<void>&) { n.b().initialize("game-1"); },
         [](AdNetworks& n, const std::shared_ptr<void>&) { return n.b().isReady(); }},
        {"network C interstitial",
         [](AdNetworks& n, std::shared_ptr<void>&) {
             n.c().start("", 0);
             n.c().fetch();
         },
         [](AdNetworks& n, const std::shared_ptr<void>&) { return n.c().isAvailable(); }},
    };
    return cases;
}

TEST_F(AdNetworksTest, EveryLoadCompletesExactlyAtItsLatencyInFrameTicks) {
    for (const LoadCase& c : loadCases()) {
        SCOPED_TRACE(c.name);
        AdSimulatorSettings s;
        // One latency for all three networks lets the same frame count fit every case.
        s.a.loadLatency = s.b.loadLatency = s.c.loadLatency = 0.5;
        make(s);
        std::shared_ptr<void> keep;
        c.request(*nets, keep);
        // Thirty frames of 1/60 s must reach 0.5 s, rounding or not.
        for (int i = 1; i < 30; ++i) {
            // Twenty-nine of these frames come to about 0.483 s, still short of the latency.
            frame(1.0 / 60.0);
            ASSERT_FALSE(c.loaded(*nets, keep)) << "loaded early, at frame " << i;
        }
        frame(1.0 / 60.0);
        EXPECT_TRUE(c.loaded(*nets, keep));
    }
}

TEST_F(AdNetworksTest, NoFillReportsFailureWithTheConfiguredMessage) {
    AdSimulatorSettings s;
    // A chance of zero makes each load fail whatever the seed gives.
    s.a.fillProbability = 0.0;
    s.a.failureMessage = "nothing to show here";
    make(s);
    traceRewardedVideo();
    auto inter = nets->a().createInterstitial("inter-unit");
    traceInterstitial(*inter);
    inter->loadAd(request());
    nets->a().rewardBasedVideo().loadAd(request(), "video-unit");
    advance(1.0);

    // Both loads come due at the same moment, and their failures arrive in the order the loads
    // were asked for.
    EXPECT_EQ(trace,
              (Trace{"interstitial failed: nothing to show here", "video failed: nothing to show here"}));
    EXPECT_FALSE(inter->isLoaded());
    EXPECT_FALSE(nets->a().rewardBasedVideo().isLoaded());
    EXPECT_EQ(nets->a().interstitialCounters().loadsFailed, 1);
    EXPECT_EQ(nets->a().rewardedVideoCounters().loadsFailed, 1);
}

TEST_F(AdNetworksTest, OutOfRangeFillIsLoggedAndClamped) {
    AdSimulatorSettings s;
    // Clamped, this has to act as a certain fill, which is why the single fetch below must
    // succeed. The negative show time is checked through the log only, as no ad is shown here.
    s.c.fillProbability = 7.0;
    s.b.showSeconds = -1.0;
    make(s);
    EXPECT_TRUE(log.containsSubstring("AdNetworkC fill probability"));
    EXPECT_TRUE(log.containsSubstring("AdNetworkB show seconds"));
    nets->c().start("pub", 0);
    nets->c().fetch();
    advance(1.0);
    EXPECT_TRUE(nets->c().isAvailable());
}

TEST_F(AdNetworksTest, BadTicksAreIgnoredAndLogged) {
    make();
    nets->tick(1.0);
    nets->tick(-5.0);
    nets->tick(std::nan(""));
    // Only the first tick counts. Adding the NaN would be worst: the clock would stay NaN for
    // good, and no due time would ever compare as reached.
    EXPECT_DOUBLE_EQ(nets->now(), 1.0);
    EXPECT_TRUE(log.containsSubstring("ignored a tick"));
}

// How a rewarded video ends decides the events after Opening.
struct VideoEndCase {
    ShowResult ending;
    Trace events;
    // Whether the ad takes the screen right after show(). A failed video opens and closes without
    // ever holding it.
    bool onScreen;
};

TEST_F(AdNetworksTest, RewardedVideoEventOrderFollowsHowItEnds) {
    const std::vector<VideoEndCase> cases = {
        {ShowResult::Finished,
         {"video opening", "video started", "video rewarded 2.5 gems", "video closed"},
         true},
        {ShowResult::Skipped, {"video opening", "video started", "video closed"}, true},
        {ShowResult::Failed, {"video opening", "video closed"}, false},
    };
    for (const VideoEndCase& c : cases) {
        SCOPED_TRACE(toString(c.ending));
        AdSimulatorSettings s;
        s.a.videoEnding = VideoEnding::always(c.ending);
        s.a.showSeconds = 3.0;
        s.reward = {"gems", 2.5};
        make(s);
        trace.clear();
        traceRewardedVideo();
        RewardVideo& video = nets->a().rewardBasedVideo();
        video.loadAd(request(), "video-unit");
        advance(1.0);
        ASSERT_EQ(trace, Trace{"video loaded"});
        trace.clear();

        video.show();
        EXPECT_FALSE(video.isLoaded()) << "a show uses the load up";
        EXPECT_EQ(nets->shownAd().has_value(), c.onScreen);
        frame(0.05);
        if (c.onScreen) {
            // Nothing ends before the show time is up.
            EXPECT_EQ(trace, (Trace{"video opening", "video started"}));
            advance(2.9);
            EXPECT_EQ(trace.size(), 2u);
            advance(0.1);
        }
        EXPECT_EQ(trace, c.events);
        EXPECT_FALSE(nets->shownAd().has_value());
    }
}

TEST_F(AdNetworksTest, InterstitialOpensThenClosesAndShowNeedsALoad) {
    make();
    auto inter = nets->a().createInterstitial("inter-unit");
    traceInterstitial(*inter);

    // A show without a load raises no event and is not remembered for when the load arrives, but
    // it does count as requested.
    inter->show(); // nothing loaded yet
    frame(0.1);
    EXPECT_TRUE(trace.empty());
    EXPECT_FALSE(nets->shownAd().has_value());

    inter->loadAd(request());
    advance(0.5);
    inter->show();
    EXPECT_FALSE(inter->isLoaded());
    inter->show(); // the load was used up
    advance(3.0);
    EXPECT_EQ(trace, (Trace{"interstitial loaded", "interstitial opening", "interstitial closed"}));
    AdCounters counters = nets->a().interstitialCounters();
    // The early show, the real one and the repeat are all counted as requests; only one put an ad
    // on screen.
    EXPECT_EQ(counters.showsRequested, 3);
    EXPECT_EQ(counters.adsShown, 1);
}

TEST_F(AdNetworksTest, EachLoadCallCompletesOnItsOwn) {
    // A show asked for while a load is on its way asks again; both loads report back.
    make();
    auto inter = nets->a().createInterstitial("inter-unit");
    traceInterstitial(*inter);
    inter->loadAd(request());
    // Sets the two loads 0.2 s apart, so each has to keep its own due time. Were the second to
    // replace the first, only one event would come.
    frame(0.2);
    inter->loadAd(request());
    advance(1.0);
    EXPECT_EQ(trace, (Trace{"interstitial loaded", "interstitial loaded"}));
    EXPECT_EQ(nets->a().interstitialCounters().loadRequests, 2);
}

TEST_F(AdNetworksTest, DroppedInterstitialGetsNoEventsUnlessItIsOnScreen) {
    make();
    auto dropped = nets->a().createInterstitial("dropped");
    traceInterstitial(*dropped);
    dropped->loadAd(request());
    // The subscription's owner is still alive, so the silence comes from the ad object being gone,
    // not from the owner check.
    dropped.reset();
    advance(1.0);
    EXPECT_TRUE(trace.empty());

    auto showing = nets->a().createInterstitial("showing");
    traceInterstitial(*showing);
    showing->loadAd(request());
    advance(0.5);
    showing->show();
    // This was the test's last pointer and the opening event is not drained yet. An ad on screen
    // therefore has to be kept until it has closed and its events are out.
    showing.reset();
    advance(3.0);
    EXPECT_EQ(trace, (Trace{"interstitial loaded", "interstitial opening", "interstitial closed"}));
}

TEST_F(AdNetworksTest, HandlersAndResultsRunOnlyOnTheMainThread) {
    AdSimulatorSettings s;
    s.a.showSeconds = s.b.showSeconds = 0.2;
    make(s);
    std::vector<std::thread::id> threads;
    auto record = [&] { threads.push_back(std::this_thread::get_id()); };
    RewardVideo& video = nets->a().rewardBasedVideo();
    video.whenLoaded.subscribe(owner, record);
    video.whenOpening.subscribe(owner, record);
    video.whenStarted.subscribe(owner, record);
    video.whenRewarded.subscribe(owner, [&](Reward) { record(); });
    video.whenClosed.subscribe(owner, record);
    auto inter = nets->a().createInterstitial("inter-unit");
    inter->whenLoaded.subscribe(owner, record);
    inter->whenLoadFailed.subscribe(owner, [&](std::string) { record(); });

    video.loadAd(request(), "video-unit");
    inter->loadAd(request());
    nets->b().initialize("game");
    advance(0.5);
    video.show();
    advance(0.5);
    nets->b().show([&](ShowResult) { record(); });
    advance(0.5);

    EXPECT_EQ(threads.size(), 7u);
    for (std::thread::id id : threads)
        EXPECT_EQ(id, queue.mainThreadId());
}

TEST_F(AdNetworksTest, DeadOwnersHandlersAreSkipped) {
    make();
    Life gone = newOwner();
    int goneCalls = 0;
    int liveCalls = 0;
    RewardVideo& video = nets->a().rewardBasedVideo();
    video.whenLoaded.subscribe(gone, [&] { ++goneCalls; });
    video.whenLoaded.subscribe(owner, [&] { ++liveCalls; });

    video.loadAd(request(), "video-unit");
    advance(0.45);
    nets->tick(0.05);    // the event is queued now...
    gone->alive = false; // ...and its owner dies before the frame drains it
    for (auto& call : queue.take())
        call();

    EXPECT_EQ(goneCalls, 0);
    EXPECT_EQ(liveCalls, 1);
    EXPECT_EQ(video.whenLoaded.subscriberCount(), 1u);
}

// ---------------------------------------------------------------------------------------------
// AdNetworkB

TEST_F(AdNetworksTest, NetworkBCountsInitialiseCallsAndFillsOnce) {
    make();
    EXPECT_FALSE(nets->b().isInitialized());
    nets->b().initialize("game-1");
    nets->b().initialize("game-2");
    EXPECT_TRUE(nets->b().isInitialized());
    EXPECT_EQ(nets->b().initializeCount(), 2);
    // The second call is counted but changes nothing else: the first id stays and no second load
    // begins.
    EXPECT_EQ(nets->b().gameId(), "game-1");
    EXPECT_FALSE(nets->b().isReady());
    advance(0.5);
    EXPECT_TRUE(nets->b().isReady());
    EXPECT_EQ(nets->b().counters().loadRequests, 1);
}

TEST_F(AdNetworksTest, NetworkBShowResultFollowsTheEndingSetting) {
    for (ShowResult ending : {ShowResult::Finished, ShowResult::Skipped, ShowResult::Failed}) {
        SCOPED_TRACE(toString(ending));
        AdSimulatorSettings s;
        s.b.videoEnding = VideoEnding::always(ending);
        make(s);
        trace.clear();
        nets->b().initialize("game");
        advance(0.5);
        nets->b().show(recordResult());
        EXPECT_FALSE(nets->b().isReady());
        // A failed show also uses up the ready video, yet never takes the screen.
        EXPECT_EQ(nets->shownAd().has_value(), ending != ShowResult::Failed);
        advance(3.0);
        EXPECT_EQ(trace, Trace{std::string("B result ") + toString(ending)});
        // Ready again one latency after the show.
        advance(0.5);
        EXPECT_TRUE(nets->b().isReady());
        // One load from initialize() and one refill after the show, whichever way it ended.
        EXPECT_EQ(nets->b().counters().loadRequests, 2);
    }
}

TEST_F(AdNetworksTest, NetworkBShowWithoutAReadyVideoGivesFailedLater) {
    make();
    nets->b().show(recordResult()); // not initialised
    nets->b().initialize("game");
    nets->b().show(recordResult()); // initialised, not filled yet
    nets->b().show();               // no callback: nothing to report, nothing shown
    EXPECT_TRUE(trace.empty()) << "results never arrive inside show()";
    frame(0.1);
    // Two lines for three shows, as the third had no callback. The failed counter below still
    // includes it.
    EXPECT_EQ(trace, (Trace{"B result Failed", "B result Failed"}));
    EXPECT_FALSE(nets->shownAd().has_value());
    AdCounters counters = nets->b().counters();
    EXPECT_EQ(counters.showsRequested, 3);
    EXPECT_EQ(counters.adsShown, 0);
    EXPECT_EQ(counters.failed, 3);
}

TEST_F(AdNetworksTest, NetworkBRetriesAfterNoFill) {
    AdSimulatorSettings s;
    s.b.fillProbability = 0.0;
    s.b.refillRetrySeconds = 2.0;
    make(s);
    nets->b().initialize("game");
    advance(0.5);
    EXPECT_EQ(nets->b().counters().loadsFailed, 1);
    // The first failure is in by 0.5 s, the retry starts 2 s after it, and its load takes up to
    // another 0.5 s, so the second failure is in by 3.0 s. A third would need a further 2 s wait
    // and cannot be in yet.
    advance(2.5);
    EXPECT_EQ(nets->b().counters().loadsFailed, 2);
    EXPECT_FALSE(nets->b().isReady());
}

TEST(AdResultNamesTest, ShowResultNames) {
    // The traces above are built from these names, so changing one breaks the expected lines as
    // well.
    EXPECT_STREQ(toString(ShowResult::Failed), "Failed");
    EXPECT_STREQ(toString(ShowResult::Skipped), "Skipped");
    EXPECT_STREQ(toString(ShowResult::Finished), "Finished");
}

// ---------------------------------------------------------------------------------------------
// AdNetworkC

TEST_F(AdNetworksTest, NetworkCFetchesShowsAndCountsShowsWithoutAvailability) {
    make();
    nets->c().fetch(); // before start: ignored
    advance(1.0);
    EXPECT_FALSE(nets->c().isAvailable());

    nets->c().start("", 0);
    nets->c().show(); // nothing available: counted, nothing shown
    EXPECT_FALSE(nets->shownAd().has_value());
    nets->c().fetch();
    nets->c().fetch(); // one is already on its way
    advance(0.5);
    EXPECT_TRUE(nets->c().isAvailable());
    nets->c().show();
    EXPECT_FALSE(nets->c().isAvailable());
    ASSERT_TRUE(nets->shownAd().has_value());
    EXPECT_EQ(nets->shownAd()->network, "AdNetworkC");
    EXPECT_EQ(nets->shownAd()->kind, AdKind::Interstitial);
    nets->c().openMediationCheck();

    AdCounters counters = nets->c().counters();
    EXPECT_EQ(counters.showsRequested, 2);
    EXPECT_EQ(counters.adsShown, 1);
    EXPECT_EQ(counters.loadsFilled, 1);
    EXPECT_EQ(nets->c().startCount(), 1);
    EXPECT_EQ(nets->c().testSuiteCount(), 1);
}

// ---------------------------------------------------------------------------------------------
// Banners

struct BannerCase {
    const char* name;
    std::function<void(BannerSlot&)> beforeLoad;
    std::function<void(BannerSlot&)> afterLoad;
    bool visible;
};

TEST_F(AdNetworksTest, BannerVisibility) {
    const std::vector<BannerCase> cases = {
        {"shown once loaded", [](BannerSlot&) {}, [](BannerSlot&) {}, true},
        {"hidden before load stays hidden", [](BannerSlot& b) { b.hide(); }, [](BannerSlot&) {}, false},
        {"hidden then shown", [](BannerSlot& b) { b.hide(); }, [](BannerSlot& b) { b.show(); }, true},
        {"hidden after load", [](BannerSlot&) {}, [](BannerSlot& b) { b.hide(); }, false},
    };
    for (const BannerCase& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        auto banner = nets->a().createBanner("banner-unit", BannerFormat::Standard, BannerPlace::TopRight);
        banner->loadAd(request());
        c.beforeLoad(*banner);
        EXPECT_FALSE(banner->isVisible());
        advance(0.5);
        c.afterLoad(*banner);
        EXPECT_EQ(banner->isVisible(), c.visible);
        EXPECT_EQ(banner->position(), BannerPlace::TopRight);
        EXPECT_EQ(banner->adUnitId(), "banner-unit");
    }
}

TEST_F(AdNetworksTest, DroppedBannerStaysWithTheNetwork) {
    make();
    auto banner = nets->a().createBanner("old", BannerFormat::Standard, BannerPlace::Bottom);
    banner->loadAd(request());
    banner.reset();
    advance(0.5);
    auto banners = nets->a().banners();
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_TRUE(banners[0]->isVisible());
    EXPECT_EQ(dimensionsOf(BannerFormat::Standard).width, 320);
    EXPECT_EQ(dimensionsOf(BannerFormat::Standard).height, 50);
}

// ---------------------------------------------------------------------------------------------
// The screen: one full-screen ad at a time, closing on its own or by the player

TEST_F(AdNetworksTest, ShownAdCountsDownInUnscaledTicksAndClosesItself) {
    AdSimulatorSettings s;
    s.a.showSeconds = 3.0;
    make(s);
    auto inter = nets->a().createInterstitial("inter-unit");
    traceInterstitial(*inter);
    inter->loadAd(request());
    advance(0.5);
    inter->show();
    ASSERT_TRUE(nets->shownAd().has_value());
    EXPECT_EQ(nets->shownAd()->network, "AdNetworkA");
    EXPECT_DOUBLE_EQ(nets->shownAd()->secondsLeft, 3.0);
    // Five frames of half a second leave 0.5 of the 3.0 s. One half is exact in binary, so these
    // steps add no rounding and the next frame ends the show on time.
    advance(2.5, 0.5);
    ASSERT_TRUE(nets->shownAd().has_value());
    EXPECT_DOUBLE_EQ(nets->shownAd()->secondsLeft, 0.5);
    EXPECT_EQ(trace.back(), "interstitial opening");
    frame(0.5);
    EXPECT_FALSE(nets->shownAd().has_value());
    EXPECT_EQ(trace.back(), "interstitial closed");
}

TEST_F(AdNetworksTest, ClosingAVideoEarlySkipsIt) {
    AdSimulatorSettings s;
    s.a.videoEnding = s.b.videoEnding = VideoEnding::always(ShowResult::Finished);
    make(s);
    traceRewardedVideo();
    RewardVideo& video = nets->a().rewardBasedVideo();
    video.loadAd(request(), "video-unit");
    nets->b().initialize("game");
    advance(0.5);
    trace.clear();

    video.show();
    ASSERT_TRUE(nets->shownAd().has_value());
    EXPECT_EQ(nets->shownAd()->kind, AdKind::RewardedVideo);
    advance(1.0);
    nets->closeShownAd();
    EXPECT_FALSE(nets->shownAd().has_value());
    frame(0.05);
    EXPECT_EQ(trace, (Trace{"video opening", "video started", "video closed"}));
    EXPECT_EQ(nets->a().rewardedVideoCounters().skipped, 1);

    // The next ad must not be cut short when the closed video's own end time comes round.
    trace.clear();
    nets->b().show(recordResult());
    advance(2.0);
    ASSERT_TRUE(nets->shownAd().has_value());
    EXPECT_EQ(nets->shownAd()->network, "AdNetworkB");
    EXPECT_EQ(nets->shownAd()->kind, AdKind::Video);
    EXPECT_TRUE(trace.empty());
    nets->closeShownAd();
    frame(0.05);
    EXPECT_EQ(trace, Trace{"B result Skipped"});
}

TEST_F(AdNetworksTest, SecondFullScreenAdIsRefusedWhileOneIsUp) {
    make();
    auto inter = nets->a().createInterstitial("inter-unit");
    traceInterstitial(*inter);
    inter->loadAd(request());
    nets->b().initialize("game");
    advance(0.5);

    nets->b().show(recordResult());
    inter->show();
    EXPECT_TRUE(inter->isLoaded()) << "a refused show keeps its load";
    EXPECT_EQ(nets->shownAd()->network, "AdNetworkB");
    nets->b().show(recordResult()); // not ready again yet either way
    advance(3.0);
    // The refused second show reports Failed within a frame, while the first reports only when its
    // video ends. Hence Failed stands before Finished although it was asked for later.
    EXPECT_EQ(trace, (Trace{"interstitial loaded", "B result Failed", "B result Finished"}));
}

TEST_F(AdNetworksTest, ZeroShowTimeStillOpensBeforeItCloses) {
    AdSimulatorSettings s;
    s.a.showSeconds = 0.0;
    s.a.loadLatency = 0.0;
    make(s);
    traceRewardedVideo();
    RewardVideo& video = nets->a().rewardBasedVideo();
    video.loadAd(request(), "video-unit");
    frame(0.0);
    video.show();
    frame(0.0);
    EXPECT_EQ(trace, (Trace{"video loaded", "video opening", "video started", "video rewarded 10 coins",
                            "video closed"}));
}

// ---------------------------------------------------------------------------------------------
// Determinism and shutdown

// A session with chancy fills and endings: the rewarded video loop, interstitials, B and C.
Trace session(std::uint64_t seed) {
    MainThreadQueue queue;
    AdSimulatorSettings s;
    s.seed = seed;
    s.a.fillProbability = 0.5;
    s.b.fillProbability = 0.6;
    s.c.fillProbability = 0.5;
    s.a.showSeconds = s.b.showSeconds = s.c.showSeconds = 1.0;
    s.a.videoEnding = {0.5, 0.3, 0.2};
    s.b.videoEnding = {0.4, 0.4, 0.2};
    s.b.refillRetrySeconds = 1.0;
    AdNetworks nets(queue, s);
    Trace trace;
    Life owner = newOwner();
    RewardVideo& video = nets.a().rewardBasedVideo();
    auto request = [] { return LoadOptions{}; };
    video.whenLoaded.subscribe(owner, [&] { trace.push_back("video loaded"); });
    video.whenLoadFailed.subscribe(owner, [&](std::string) {
        trace.push_back("video failed");
        video.loadAd(request(), "v");
    });
    video.whenStarted.subscribe(owner, [&] { trace.push_back("video started"); });
    video.whenRewarded.subscribe(owner, [&](Reward) { trace.push_back("rewarded"); });
    video.whenClosed.subscribe(owner, [&] {
        trace.push_back("video closed");
        video.loadAd(request(), "v");
    });
    auto inter = nets.a().createInterstitial("i");
    inter->whenLoaded.subscribe(owner, [&] { trace.push_back("inter loaded"); });
    inter->whenLoadFailed.subscribe(owner, [&](std::string) { trace.push_back("inter failed"); });
    nets.b().initialize("game");
    nets.c().start("pub", 0);
    video.loadAd(request(), "v");

    for (int frame = 0; frame < 120 * 60; ++frame) {
        if (frame % 61 == 0) video.show();
        if (frame % 97 == 0) inter->loadAd(request());
        if (frame % 131 == 0) {
            inter->show();
            nets.c().show();
            nets.c().fetch();
        }
        if (frame % 173 == 0)
            nets.b().show([&](ShowResult r) { trace.push_back(std::string("B ") + toString(r)); });
        nets.tick(1.0 / 60.0);
        for (auto& call : queue.take())
            call();
    }
    trace.push_back("C shown " + std::to_string(nets.c().counters().adsShown));
    return trace;
}

TEST(AdDeterminismTest, SameSeedSameSessionOtherSeedOtherSession) {
    Trace first = session(42);
    // Only worth comparing if the dice were actually rolled both ways.
    for (const char* kind : {"video failed", "video loaded", "rewarded", "inter failed", "inter loaded",
                             "B Finished", "B Skipped"}) {
        EXPECT_TRUE(std::find(first.begin(), first.end(), kind) != first.end()) << kind;
    }
    // Built from nothing a second time, so equality also shows that no state leaks from one
    // session into the next.
    EXPECT_EQ(session(42), first);
    EXPECT_NE(session(43), first);
}

TEST(AdShutdownTest, DestroyingMidShowWithWorkPendingIsClean) {
    MainThreadQueue queue;
    std::shared_ptr<FullScreenAd> outlives;
    {
        AdNetworks nets(queue);
        outlives = nets.a().createInterstitial("i");
        outlives->loadAd(LoadOptions{});
        nets.a().rewardBasedVideo().loadAd(LoadOptions{}, "v");
        nets.b().initialize("game");
        nets.tick(0.5);
        outlives->show();
        nets.b().show([](ShowResult) {});
        nets.tick(0.1); // opening queued, close still pending
    }
    // Calls already queued and an ad object kept past its network must both stay harmless.
    for (auto& call : queue.take())
        call();
    outlives->loadAd(LoadOptions{});
    outlives->show();
    EXPECT_FALSE(outlives->isLoaded());
}

} // namespace
} // namespace eng::adnet
