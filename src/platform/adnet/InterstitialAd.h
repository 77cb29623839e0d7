#pragma once
#include "platform/adnet/AdRequest.h"
#include "platform/adnet/Event.h"

#include <memory>
#include <string>

namespace eng::adnet {

class AdSimulator;

// A full-screen ad for one ad unit. Each loadAd completes on its own, with OnAdLoaded or
// OnAdFailedToLoad; show() puts up a loaded ad and uses that load up.
class InterstitialAd : public std::enable_shared_from_this<InterstitialAd> {
  public:
    InterstitialAd(std::weak_ptr<AdSimulator> sim, MainThreadQueue& queue, std::string adUnitId);

    void loadAd(const AdRequest& request);
    bool isLoaded() const;
    void show();
    const std::string& adUnitId() const { return adUnitId_; }

    Event<> OnAdLoaded;
    Event<std::string> OnAdFailedToLoad;
    Event<> OnAdOpening;
    Event<> OnAdClosed;

  private:
    void completeLoad(AdSimulator& sim, bool filled);

    std::weak_ptr<AdSimulator> sim_;
    const std::string adUnitId_;
    bool loaded_ = false;
};

} // namespace eng::adnet
