#include "platform/adnet/FullScreenAd.h"

#include "platform/adnet/AdSimulator.h"

namespace eng::adnet {

FullScreenAd::FullScreenAd(std::weak_ptr<AdSimulator> sim, MainThreadQueue& queue, std::string adUnitId)
    : whenLoaded(queue), whenLoadFailed(queue), whenOpening(queue), whenClosed(queue), sim_(std::move(sim)),
      adUnitId_(std::move(adUnitId)) {}

void FullScreenAd::loadAd(const LoadOptions&) {
    auto sim = sim_.lock();
    if (!sim) return;
    auto lock = sim->lock();
    ++sim->counters.interstitial.loadRequests;
    bool filled = sim->drawFill(NetworkId::A);
    // An interstitial the game has dropped gets no more events.
    sim->schedule(sim->settingsFor(NetworkId::A).loadLatency,
                  [self = weak_from_this(), s = sim.get(), filled] {
                      if (auto ad = self.lock()) ad->completeLoad(*s, filled);
                  });
}

void FullScreenAd::completeLoad(AdSimulator& sim, bool filled) {
    if (filled) {
        ++sim.counters.interstitial.loadsFilled;
        loaded_ = true;
        whenLoaded.raise();
        return;
    }
    // A failed reload does not throw away an ad that is already loaded.
    ++sim.counters.interstitial.loadsFailed;
    whenLoadFailed.raise(sim.settingsFor(NetworkId::A).failureMessage);
}

bool FullScreenAd::isLoaded() const {
    auto sim = sim_.lock();
    if (!sim) return false;
    auto lock = sim->lock();
    return loaded_;
}

void FullScreenAd::show() {
    auto sim = sim_.lock();
    if (!sim) return;
    auto lock = sim->lock();
    ++sim->counters.interstitial.showsRequested;
    if (!loaded_) {
        sim->log("AdNetworkA: interstitial " + adUnitId_ + " not shown, nothing loaded");
        return;
    }
    // The ad on screen holds on to its interstitial, so its closing event comes even if the game
    // has dropped it meanwhile.
    auto self = shared_from_this();
    bool shown = sim->beginShow(
        NetworkId::A, AdKind::Interstitial, [self] { self->whenOpening.raise(); },
        [self](bool) { self->whenClosed.raise(); });
    if (!shown) {
        sim->log("AdNetworkA: interstitial " + adUnitId_ + " not shown, another ad is on screen");
        return;
    }
    loaded_ = false;
    ++sim->counters.interstitial.adsShown;
}

} // namespace eng::adnet
