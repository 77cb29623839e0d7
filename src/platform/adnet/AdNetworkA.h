#pragma once
#include "platform/adnet/AdTypes.h"
#include "platform/adnet/BannerView.h"
#include "platform/adnet/InterstitialAd.h"
#include "platform/adnet/RewardBasedVideoAd.h"

#include <memory>
#include <string>
#include <vector>

namespace eng::adnet {

class AdSimulator;

// Banners, interstitials and the rewarded video, by ad-unit identifier.
class AdNetworkA {
  public:
    AdNetworkA(const std::shared_ptr<AdSimulator>& sim, MainThreadQueue& queue);
    AdNetworkA(const AdNetworkA&) = delete;
    AdNetworkA& operator=(const AdNetworkA&) = delete;

    std::shared_ptr<BannerView> createBanner(std::string adUnitId, AdSize size, AdPosition position);
    std::shared_ptr<InterstitialAd> createInterstitial(std::string adUnitId);
    RewardBasedVideoAd& rewardBasedVideo() { return rewardBasedVideo_; }

    // Every banner view made so far, oldest first; the desktop front end draws the visible ones.
    std::vector<std::shared_ptr<BannerView>> banners() const;
    int interstitialsCreated() const;

    AdCounters interstitialCounters() const; // all interstitials together
    AdCounters rewardedVideoCounters() const;
    AdCounters bannerCounters() const; // all banner views together

  private:
    std::weak_ptr<AdSimulator> simHandle_;
    AdSimulator& sim_;
    MainThreadQueue& queue_;
    RewardBasedVideoAd rewardBasedVideo_;
    std::vector<std::shared_ptr<BannerView>> banners_;
    int interstitialsCreated_ = 0;
};

} // namespace eng::adnet
