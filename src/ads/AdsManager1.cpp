#include "ads/AdsManager1.h"
#include "platform/adnet/AdNetworks.h"
#include "platform/core/NumberText.h"
#include "platform/engine/Engine.h"

using namespace eng::adnet;

AdsManager1* AdsManager1::Instance(eng::Engine& engine) {
    // A replay playing in an engine of its own beside the game shows no ads.
    if (_instance && &_instance->engine() != &engine) return nullptr;
    if (!_instance) {
        _instance = engine.first<AdsManager1>();
        if (_instance) _instance->object().keepAcrossScenes();
    }
    return _instance.get();
}

void AdsManager1::onCreate() {
    if (!_instance) {
        _instance = this;
        object().keepAcrossScenes();
    } else if (_instance.get() != this) {
        object().destroyNow();
    }
}

LoadOptions AdsManager1::createAdRequest() {
    return LoadOptions{};
}

// ---- AdNetworkA banner

void AdsManager1::initNetworkABanner(const std::string& id) {
    bannerSlot = engine().ads().a().createBanner(id, BannerFormat::Standard,
                                                 BannerAtLeft ? BannerPlace::TopLeft : BannerPlace::TopRight);
    bannerSlot->loadAd(createAdRequest());
    hideBanner();
}

void AdsManager1::showBanner() {
    if (bannerSlot) bannerSlot->show();
}

void AdsManager1::hideBanner() {
    if (bannerSlot) bannerSlot->hide();
}

// ---- AdNetworkA interstitial, with show-on-load

void AdsManager1::initNetworkAInterstitial(const std::string& id) {
    interstitial = engine().ads().a().createInterstitial(id);
    interstitial->loadAd(createAdRequest());
    interstitial->whenClosed.subscribe(life(), [this] { networkAClosed(); });
    interstitial->whenLoaded.subscribe(life(), [this] { interstitialLoaded(); });
}

void AdsManager1::interstitialLoaded() {
    if (!showNetworkAInterstitial) return;
    // Cleared before the show so that one request gives one ad. Were it left set, closing the ad
    // would load the next, whose load event would show it again, without end.
    showNetworkAInterstitial = false;
    interstitial->show();
}

void AdsManager1::networkAClosed() {
    log().write("interstitial closed.");
    requestInterstitial();
}

void AdsManager1::requestInterstitial() {
    if (interstitial) interstitial->loadAd(createAdRequest());
}

void AdsManager1::ShowInterstitail() {
    if (interstitial && interstitial->isLoaded()) {
        interstitial->show();
        return;
    }
    // Set before the load is asked for, so the load event finds it. With no interstitial created
    // yet, requestInterstitial does nothing and the flag waits for a later load event.
    showNetworkAInterstitial = true;
    requestInterstitial();
}

// Withdraws a pending show-on-load; an ad already on screen is not touched.
void AdsManager1::HideNetworkAInterstitial() {
    showNetworkAInterstitial = false;
}

// ---- AdNetworkA rewarded video

void AdsManager1::RequestRewardBasedVideo(const std::string& rewardedID) {
    rewardedVideoID = rewardedID;
    rewardBasedVideo = &engine().ads().a().rewardBasedVideo();
    if (!handlersAttached) {
        handlersAttached = true;
        eng::Life me = life();
        rewardBasedVideo->whenLoaded.subscribe(me, [this] { HandleRewardBasedVideoLoaded(); });
        rewardBasedVideo->whenLoadFailed.subscribe(
            me, [this](std::string m) { HandleRewardBasedVideoFailedToLoad(m); });
        rewardBasedVideo->whenOpening.subscribe(me, [this] { HandleRewardBasedVideoOpened(); });
        rewardBasedVideo->whenStarted.subscribe(me, [this] { HandleRewardBasedVideoStarted(); });
        rewardBasedVideo->whenRewarded.subscribe(
            me, [this](Reward r) { HandleRewardBasedVideoRewarded(r.type, r.amount); });
        rewardBasedVideo->whenClosed.subscribe(me, [this] { HandleRewardBasedVideoClosed(); });
    }
    rewardBasedVideo->loadAd(createAdRequest(), rewardedID);
}

void AdsManager1::ShowRewardBasedVideo() {
    if (rewardBasedVideo && rewardBasedVideo->isLoaded()) {
        rewardBasedVideo->show();
        return;
    }
    // No show is remembered here, unlike in ShowInterstitail: a load is started and the player has
    // to ask again.
    RequestRewardBasedVideo(rewardedVideoID);
    log().write("Reward based video ad is not ready yet.");
}

void AdsManager1::HandleRewardBasedVideoLoaded() {
    log().write("HandleRewardBasedVideoLoaded event received.");
}

void AdsManager1::HandleRewardBasedVideoFailedToLoad(const std::string& message) {
    log().write("HandleRewardBasedVideoFailedToLoad event received with message: " + message);
}

void AdsManager1::HandleRewardBasedVideoOpened() {
    log().write("HandleRewardBasedVideoOpened event received");
}
void AdsManager1::HandleRewardBasedVideoStarted() {
    log().write("HandleRewardBasedVideoStarted event received");
}

void AdsManager1::HandleRewardBasedVideoRewarded(const std::string& type, double amount) {
    log().write("HandleRewardBasedVideoRewarded event received for " + eng::numberText(amount) + " " + type);
    // The reward is left as the string "true" under GetReward; type and amount go no further than
    // the log.
    prefs().setString("GetReward", "true");
    prefs().save();
}

void AdsManager1::HandleRewardBasedVideoClosed() {
    log().write("HandleRewardBasedVideoClosed event received");
    RequestRewardBasedVideo(rewardedVideoID);
}

// ---- AdNetworkB

void AdsManager1::InitNetworkB(const std::string& id) {
    AdNetworkB& b = engine().ads().b();
    // A call after initialisation does nothing, so its id is ignored.
    if (!b.isInitialized()) b.initialize(id);
}

bool AdsManager1::showAdNetworkBVideoIfReady() {
    AdNetworkB& b = engine().ads().b();
    if (!b.isReady()) return false;
    b.show();
    return true;
}

void AdsManager1::ShowNetworkBADS() {
    showAdNetworkBVideoIfReady();
}
void AdsManager1::showNetworkB() {
    showAdNetworkBVideoIfReady();
}

void AdsManager1::showRewardedNetworkB() {
    if (engine().ads().b().isReady()) ShowRewardedNetworkBADS();
}

void AdsManager1::ShowRewardedNetworkBADS() {
    AdNetworkB& b = engine().ads().b();
    if (!b.isReady()) {
        log().write("AdNetworkB ad failed to fetch.");
        return;
    }
    // The callback may run after this component is gone, so it holds a Ref and tests it instead of
    // using this.
    eng::Ref<AdsManager1> self(this);
    b.show([self](ShowResult result) {
        if (!self) return;
        std::string name = toString(result);
        self->log().write(name);
        if (result == ShowResult::Finished)
            self->log().write("Watched full Video . Result was :: " + name);
        else
            self->log().write("No award given. Result was :: " + name);
    });
}

// ---- AdNetworkC

void AdsManager1::InitNetworkC(const std::string& id) {
    AdNetworkC& c = engine().ads().c();
    c.start(id, 0);
    c.fetch();
}

void AdsManager1::networkCShow() {
    AdNetworkC& c = engine().ads().c();
    c.show();
    c.fetch();
}

void AdsManager1::showNetworkC() {
    AdNetworkC& c = engine().ads().c();
    if (!c.isAvailable()) return;
    c.show();
    c.fetch();
}

void AdsManager1::showTestSuite() {
    engine().ads().c().openMediationCheck();
}

// ---- placements

void AdsManager1::levelfailed() {
    // When AdNetworkB has nothing ready, the interstitial may come up later than this call, once
    // its load finishes.
    if (!showAdNetworkBVideoIfReady()) ShowInterstitail();
}
void AdsManager1::Levelcomplete() {
    levelfailed();
}
void AdsManager1::Levelpaused() {
    levelfailed();
}
void AdsManager1::showNetworkBNetworkA() {
    levelfailed();
}

void AdsManager1::Levelquit() {
    engine().ads().b().show();
}

void AdsManager1::ShowNetworkANetworkC() {
    if (interstitial && interstitial->isLoaded()) {
        interstitial->show();
    } else {
        AdNetworkC& c = engine().ads().c();
        c.show();
        c.fetch();
    }
    requestInterstitial();
}
