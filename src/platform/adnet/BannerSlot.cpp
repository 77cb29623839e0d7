#include "platform/adnet/BannerSlot.h"

#include "platform/adnet/AdSimulator.h"

namespace eng::adnet {

BannerSlot::BannerSlot(std::weak_ptr<AdSimulator> sim, std::string adUnitId, BannerFormat size,
                       BannerPlace position)
    : sim_(std::move(sim)), adUnitId_(std::move(adUnitId)), size_(size), position_(position) {}

void BannerSlot::loadAd(const LoadOptions&) {
    auto sim = sim_.lock();
    if (!sim) return;
    auto lock = sim->lock();
    ++sim->counters.banner.loadRequests;
    bool filled = sim->drawFill(NetworkId::A);
    sim->schedule(sim->settingsFor(NetworkId::A).loadLatency,
                  [self = weak_from_this(), s = sim.get(), filled] {
                      if (auto banner = self.lock()) banner->completeLoad(*s, filled);
                  });
}

void BannerSlot::completeLoad(AdSimulator& sim, bool filled) {
    if (filled) {
        ++sim.counters.banner.loadsFilled;
        loaded_ = true;
        return;
    }
    // A failed reload leaves an ad already in the slot where it is.
    ++sim.counters.banner.loadsFailed;
    sim.log("AdNetworkA: banner " + adUnitId_ +
            " failed to load: " + sim.settingsFor(NetworkId::A).failureMessage);
}

void BannerSlot::show() {
    auto sim = sim_.lock();
    if (!sim) return;
    auto lock = sim->lock();
    hidden_ = false;
}

void BannerSlot::hide() {
    auto sim = sim_.lock();
    if (!sim) return;
    auto lock = sim->lock();
    hidden_ = true;
}

bool BannerSlot::isLoaded() const {
    auto sim = sim_.lock();
    if (!sim) return false;
    auto lock = sim->lock();
    return loaded_;
}

bool BannerSlot::isVisible() const {
    auto sim = sim_.lock();
    if (!sim) return false;
    auto lock = sim->lock();
    return loaded_ && !hidden_;
}

} // namespace eng::adnet
