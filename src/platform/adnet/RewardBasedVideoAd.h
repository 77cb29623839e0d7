#pragma once
#include "platform/adnet/AdRequest.h"
#include "platform/adnet/AdTypes.h"
#include "platform/adnet/Event.h"

#include <string>

namespace eng::adnet {

class AdSimulator;

// AdNetworkA's one rewarded-video object: every part of the game that asks for it gets this same
// object, so all their handlers run on each event. A show raises OnAdOpening and OnAdStarted, then
// at its end OnAdRewarded (only when watched to the end) and OnAdClosed. A video that fails to play
// opens and closes without starting.
class RewardBasedVideoAd {
  public:
    RewardBasedVideoAd(AdSimulator& sim, MainThreadQueue& queue);
    RewardBasedVideoAd(const RewardBasedVideoAd&) = delete;
    RewardBasedVideoAd& operator=(const RewardBasedVideoAd&) = delete;

    void loadAd(const AdRequest& request, std::string adUnitId);
    bool isLoaded() const;
    void show();
    std::string adUnitId() const; // of the last load request

    Event<> OnAdLoaded;
    Event<std::string> OnAdFailedToLoad;
    Event<> OnAdOpening;
    Event<> OnAdStarted;
    Event<Reward> OnAdRewarded;
    Event<> OnAdClosed;

  private:
    void completeLoad(bool filled);
    void finish(ShowResult result);

    AdSimulator& sim_;
    std::string adUnitId_;
    bool loaded_ = false;
};

} // namespace eng::adnet
