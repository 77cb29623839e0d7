#pragma once
#include "platform/adnet/AdTypes.h"
#include "platform/adnet/Event.h"
#include "platform/adnet/LoadOptions.h"

#include <string>

namespace eng::adnet {

class AdSimulator;

// AdNetworkA's one rewarded-video object: every part of the game that asks for it gets this same
// object, so all their handlers run on each event. A show raises whenOpening and whenStarted, then
// at its end whenRewarded (only when watched to the end) and whenClosed. A video that fails to play
// opens and closes without starting.
class RewardVideo {
  public:
    RewardVideo(AdSimulator& sim, MainThreadQueue& queue);
    RewardVideo(const RewardVideo&) = delete;
    RewardVideo& operator=(const RewardVideo&) = delete;

    void loadAd(const LoadOptions& request, std::string adUnitId);
    bool isLoaded() const;
    void show();
    std::string adUnitId() const; // of the last load request

    Event<> whenLoaded;
    Event<std::string> whenLoadFailed;
    Event<> whenOpening;
    Event<> whenStarted;
    Event<Reward> whenRewarded;
    Event<> whenClosed;

  private:
    void completeLoad(bool filled);
    void finish(ShowResult result);

    AdSimulator& sim_;
    std::string adUnitId_;
    bool loaded_ = false;
};

} // namespace eng::adnet
