#include "platform/adnet/AdNetworkA.h"

#include "platform/adnet/AdSimulator.h"

namespace eng::adnet {

AdNetworkA::AdNetworkA(const std::shared_ptr<AdSimulator>& sim, MainThreadQueue& queue)
    : simHandle_(sim), sim_(*sim), queue_(queue), rewardBasedVideo_(*sim, queue) {}

std::shared_ptr<BannerSlot> AdNetworkA::createBanner(std::string adUnitId, BannerFormat size,
                                                     BannerPlace position) {
    auto banner = std::make_shared<BannerSlot>(simHandle_, std::move(adUnitId), size, position);
    auto lock = sim_.lock();
    banners_.push_back(banner);
    return banner;
}

std::shared_ptr<FullScreenAd> AdNetworkA::createInterstitial(std::string adUnitId) {
    auto ad = std::make_shared<FullScreenAd>(simHandle_, queue_, std::move(adUnitId));
    auto lock = sim_.lock();
    ++interstitialsCreated_;
    return ad;
}

std::vector<std::shared_ptr<BannerSlot>> AdNetworkA::banners() const {
    return sim_.read(banners_);
}

int AdNetworkA::interstitialsCreated() const {
    return sim_.read(interstitialsCreated_);
}

AdCounters AdNetworkA::interstitialCounters() const {
    return sim_.read(sim_.counters.interstitial);
}

AdCounters AdNetworkA::rewardedVideoCounters() const {
    return sim_.read(sim_.counters.rewardedVideo);
}

} // namespace eng::adnet
