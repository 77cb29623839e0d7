#include "platform/adnet/AdNetworks.h"

#include "platform/adnet/AdSimulator.h"

namespace eng::adnet {

AdNetworks::AdNetworks(MainThreadQueue& queue, AdSimulatorSettings settings, Log* log)
    : sim_(std::make_shared<AdSimulator>(queue, std::move(settings), log)),
      a_(std::make_unique<AdNetworkA>(sim_, queue)), b_(std::make_unique<AdNetworkB>(*sim_)),
      c_(std::make_unique<AdNetworkC>(*sim_)) {}

// The thread goes first: work still queued in the simulator points into the networks.
AdNetworks::~AdNetworks() {
    sim_->stop();
}

void AdNetworks::tick(double unscaledSeconds) {
    sim_->tick(unscaledSeconds);
}

double AdNetworks::now() const {
    return sim_->now();
}

std::optional<ShownAd> AdNetworks::shownAd() const {
    return sim_->shownAd();
}

void AdNetworks::closeShownAd() {
    sim_->closeShownAd();
}

} // namespace eng::adnet
