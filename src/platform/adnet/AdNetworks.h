#pragma once
#include "platform/adnet/AdNetworkA.h"
#include "platform/adnet/AdNetworkB.h"
#include "platform/adnet/AdNetworkC.h"
#include "platform/adnet/AdSimulatorSettings.h"
#include "platform/adnet/AdTypes.h"
#include "platform/core/Log.h"
#include "platform/core/MainThreadQueue.h"

#include <memory>
#include <optional>

namespace eng::adnet {

class AdSimulator;

// The three simulated ad networks, owned by the engine. No network traffic: fill, latency and how
// videos end come from the settings and their seed. The engine calls tick() with the unscaled frame
// time at the start of each frame, then drains the main-thread queue, where the events and results
// of that tick are waiting in a fixed order.
class AdNetworks {
  public:
    explicit AdNetworks(MainThreadQueue& queue, AdSimulatorSettings settings = {}, Log* log = nullptr);
    ~AdNetworks();
    AdNetworks(const AdNetworks&) = delete;
    AdNetworks& operator=(const AdNetworks&) = delete;

    AdNetworkA& a() { return *a_; }
    AdNetworkB& b() { return *b_; }
    AdNetworkC& c() { return *c_; }

    void tick(double unscaledSeconds);
    double now() const; // unscaled seconds ticked so far

    // The full-screen ad on screen, if any. It closes by itself when its time is up.
    std::optional<ShownAd> shownAd() const;
    // The player pressed close. A video closed before its end counts as skipped.
    void closeShownAd();

  private:
    std::shared_ptr<AdSimulator> sim_;
    std::unique_ptr<AdNetworkA> a_;
    std::unique_ptr<AdNetworkB> b_;
    std::unique_ptr<AdNetworkC> c_;
};

} // namespace eng::adnet
