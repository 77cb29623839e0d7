#pragma once
#include "platform/adnet/AdTypes.h"
#include "platform/adnet/BannerSlot.h"
#include "platform/adnet/FullScreenAd.h"
#include "platform/adnet/RewardVideo.h"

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

    std::shared_ptr<BannerSlot> createBanner(std::string adUnitId, BannerFormat size, BannerPlace position);
    std::shared_ptr<FullScreenAd> createInterstitial(std::string adUnitId);
    RewardVideo& rewardBasedVideo() { return rewardBasedVideo_; }

    // Every banner view made so far, oldest first; the desktop front end draws the visible ones.
    std::vector<std::shared_ptr<BannerSlot>> banners() const;
    int interstitialsCreated() const;

    AdCounters interstitialCounters() const; // all interstitials together
    AdCounters rewardedVideoCounters() const;

  private:
    std::weak_ptr<AdSimulator> simHandle_;
    AdSimulator& sim_;
    MainThreadQueue& queue_;
    RewardVideo rewardBasedVideo_;
    std::vector<std::shared_ptr<BannerSlot>> banners_;
    int interstitialsCreated_ = 0;
};

} // namespace eng::adnet
