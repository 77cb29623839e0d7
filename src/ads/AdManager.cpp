// Interim: the facade's network calls land with the simulated networks.
#include "ads/AdManager.h"
#include "platform/core/Engine.h"

void AdManager::showInterstitial() {}
void AdManager::showRewardVideo() {}
void AdManager::loadInterstitial() {}
void AdManager::loadRewardVideo() {}
void AdManager::showBannerAd() {}
void AdManager::hideBannerAd() {}
eng::TimedSequence AdManager::OpenMenuScene(float waitTime, bool) { co_await eng::wait(waitTime); }
bool AdManager::isWifi_OR_Data_Availble() { return false; }
void AdManager::onInterstitialEvent() {}
void AdManager::onInterstitialCloseEvent() {}
void AdManager::onRewardedVideoEvent(const eng::adnet::Reward&) {}
void AdManager::showInterstitialOnInstance(eng::Engine& engine) {
    if (instance) instance->showInterstitial();
    else engine.log().write("AdManager is missing: the ad break goes on without an interstitial");
}
void AdManager::resetStatics() { instance.reset(); }
void AdManager::onCreate() {
    if (instance) {
        object().destroyImmediate();
        return;
    }
    object().dontDestroyOnLoad();
    instance = this;
}
void AdManager::onEnable() {}
void AdManager::onStart() {}
void AdManager::onGui(eng::Gui&) {}
