#include "ads/AdManager.h"
#include "platform/adnet/AdNetworks.h"
#include "platform/core/NumberText.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Gui.h"

using namespace eng::adnet;

void AdManager::onCreate() {
    if (instance && instance.get() != this) {
        object().destroyNow();
        return;
    }
    object().keepAcrossScenes();
    instance = this;
}

void AdManager::onEnable() {
    if (channelName >= 0 && channelName <= 2) AllCommonUrl.clear();
}

void AdManager::onStart() {
    object().name = "AdManager";
    loadRewardVideo();
    loadInterstitial();
    showBannerAd();
    rewardBasedVideo->whenRewarded.subscribe(life(), [this](Reward r) { onRewardedVideoEvent(r); });
    rewardBasedVideo->whenClosed.subscribe(life(), [this] { onRewardVideoClosed(); });
}

void AdManager::loadRewardVideo() {
    rewardBasedVideo = &engine().ads().a().rewardBasedVideo();
    rewardBasedVideo->loadAd(LoadOptions{}, rewardVideoAdId);
}

void AdManager::loadInterstitial() {
    interstitial = engine().ads().a().createInterstitial(interstitialAdId);
    interstitial->loadAd(LoadOptions{});
    interstitial->whenOpening.subscribe(life(), [this] { onInterstitialEvent(); });
    interstitial->whenClosed.subscribe(life(), [this] { onInterstitialCloseEvent(); });
}

void AdManager::showBannerAd() {
    bannerSlot = engine().ads().a().createBanner(bannerAdId, BannerFormat::Standard,
                                                 isOnTop ? BannerPlace::Top : BannerPlace::Bottom);
    bannerSlot->loadAd(LoadOptions{});
}

void AdManager::hideBannerAd() {
    if (bannerSlot) bannerSlot->hide();
}

void AdManager::showInterstitial() {
    // When nothing is ready, this call shows no ad; the request serves a later call.
    if (interstitial && interstitial->isLoaded())
        interstitial->show();
    else
        loadInterstitial();
}

void AdManager::showRewardVideo() {
    if (rewardBasedVideo && rewardBasedVideo->isLoaded())
        rewardBasedVideo->show();
    else
        loadRewardVideo();
}

void AdManager::onInterstitialEvent() {
    log().write("OnAdLoaded event received.");
}
void AdManager::onInterstitialCloseEvent() {
    log().write("OnAdLoaded event received.");
}

void AdManager::onRewardedVideoEvent(const Reward& reward) {
    showRewardedVideoText = "Rewarded Video Reward: " + eng::numberText(reward.amount) + " " + reward.type;
}

eng::TimedSequence AdManager::OpenMenuScene(float waitTime, bool IsFromXml) {
    co_await eng::wait(waitTime);
    if (IsMenuLoaded) co_return;
    log().write(std::string("-------- CallToOpenMenuScene IsFromXml=") + (IsFromXml ? "True" : "False"));
    cancelCall("OpenMenuScene");
    IsMenuLoaded = true;
}

bool AdManager::isWifi_OR_Data_Availble() {
    return engine().app().networkLink() != eng::NetworkLink::None;
}

void AdManager::onUi(eng::Gui& gui) {
    if (!isDebug) return;
    if (gui.button({20, 0, 100, 60}, "Load Full")) {
    }
    if (gui.button({20, 80, 100, 60}, "Load Video")) loadRewardVideo();
    if (gui.button({20, 160, 100, 60}, "Show Banner")) showBannerAd();
    if (gui.button({200, 0, 100, 60}, "Show Full")) showInterstitial();
    if (gui.button({200, 80, 100, 60}, "Show Video")) showRewardVideo();
    if (gui.button({200, 160, 100, 60}, "Hide Banner")) hideBannerAd();
}

void AdManager::showInterstitialOnInstance(eng::Engine& engine) {
    // The instance is shared by the whole process, so one belonging to another engine counts as
    // missing.
    if (instance && &instance->engine() == &engine)
        instance->showInterstitial();
    else
        engine.log().warn("AdManager is missing: the ad break goes on without an interstitial");
}

void AdManager::resetStatics() {
    instance.reset();
    rewardBasedVideo = nullptr;
    bannerSlot.reset();
    interstitial.reset();
}
