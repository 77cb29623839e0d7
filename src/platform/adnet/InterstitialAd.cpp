#include "platform/adnet/InterstitialAd.h"

#include "platform/adnet/AdSimulator.h"

namespace eng::adnet {

InterstitialAd::InterstitialAd(std::weak_ptr<AdSimulator> sim, MainThreadQueue& queue, std::string adUnitId)
    : OnAdLoaded(queue), OnAdFailedToLoad(queue), OnAdOpening(queue), OnAdClosed(queue), sim_(std::move(sim)),
      adUnitId_(std::move(adUnitId)) {}

void InterstitialAd::loadAd(const AdRequest&) {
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

void InterstitialAd::completeLoad(AdSimulator& sim, bool filled) {
    if (filled) {
        ++sim.counters.interstitial.loadsFilled;
        loaded_ = true;
        OnAdLoaded.raise();
        return;
    }
    // A failed reload does not throw away an ad that is already loaded.
    ++sim.counters.interstitial.loadsFailed;
    OnAdFailedToLoad.raise(sim.settingsFor(NetworkId::A).failureMessage);
}

bool InterstitialAd::isLoaded() const {
    auto sim = sim_.lock();
    if (!sim) return false;
    auto lock = sim->lock();
    return loaded_;
}

void InterstitialAd::show() {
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
        NetworkId::A, AdKind::Interstitial, [self] { self->OnAdOpening.raise(); },
        [self](bool) { self->OnAdClosed.raise(); });
    if (!shown) {
        sim->log("AdNetworkA: interstitial " + adUnitId_ + " not shown, another ad is on screen");
        return;
    }
    loaded_ = false;
    ++sim->counters.interstitial.adsShown;
}

} // namespace eng::adnet
