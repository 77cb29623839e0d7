#pragma once
#include "platform/core/Component.h"

#include <memory>
#include <string>

namespace eng::adnet {
class BannerSlot;
class FullScreenAd;
class RewardVideo;
struct LoadOptions;
} // namespace eng::adnet

// The multi-network ad manager: one for the whole run, in front of all three networks.
class AdsManager1 : public eng::Component {
  public:
    // Read when the banner is created, so set it before initNetworkABanner.
    static inline bool BannerAtLeft = false;

    // The surviving manager; found in the loaded scenes on first use. Null when none exists.
    static AdsManager1* Instance(eng::Engine& engine);

    void initNetworkABanner(const std::string& id);
    void showBanner();
    void hideBanner();
    void initNetworkAInterstitial(const std::string& id);
    void requestInterstitial();
    void ShowInterstitail();
    void HideNetworkAInterstitial();
    void RequestRewardBasedVideo(const std::string& rewardedID);
    void ShowRewardBasedVideo();
    eng::adnet::LoadOptions createAdRequest();

    void InitNetworkB(const std::string& id);
    void ShowNetworkBADS();
    void showNetworkB();
    void showRewardedNetworkB();
    void ShowRewardedNetworkBADS();

    void InitNetworkC(const std::string& id);
    void networkCShow();
    void showNetworkC();
    void showTestSuite();

    void levelfailed();
    void Levelcomplete();
    void Levelpaused();
    void Levelquit();
    void showNetworkBNetworkA();
    void ShowNetworkANetworkC();

    // Drops the reference without destroying the component.
    static void resetStatics() { _instance.reset(); }

    void onCreate() override;

    // For tests and the overlay.
    const std::shared_ptr<eng::adnet::BannerSlot>& banner() const { return bannerSlot; }
    const std::shared_ptr<eng::adnet::FullScreenAd>& currentInterstitial() const { return interstitial; }
    bool showOnLoadPending() const { return showNetworkAInterstitial; }

  private:
    void networkAClosed();
    void interstitialLoaded();
    void HandleRewardBasedVideoLoaded();
    void HandleRewardBasedVideoFailedToLoad(const std::string& message);
    void HandleRewardBasedVideoOpened();
    void HandleRewardBasedVideoStarted();
    void HandleRewardBasedVideoRewarded(const std::string& type, double amount);
    void HandleRewardBasedVideoClosed();
    bool showAdNetworkBVideoIfReady();

    eng::adnet::RewardVideo* rewardBasedVideo = nullptr;
    static inline eng::Ref<AdsManager1> _instance;
    std::shared_ptr<eng::adnet::FullScreenAd> interstitial;
    std::shared_ptr<eng::adnet::BannerSlot> bannerSlot;
    // True from a ShowInterstitail that found nothing loaded until the load event shows the ad or
    // HideNetworkAInterstitial cancels it.
    bool showNetworkAInterstitial = false;
    // The id of the last request, used again to reload after a close or a show that was not ready.
    std::string rewardedVideoID;
    bool handlersAttached = false;
};
