#include "platform/adnet/RewardVideo.h"

#include "platform/adnet/AdSimulator.h"

namespace eng::adnet {

RewardVideo::RewardVideo(AdSimulator& sim, MainThreadQueue& queue)
    : whenLoaded(queue), whenLoadFailed(queue), whenOpening(queue), whenStarted(queue), whenRewarded(queue),
      whenClosed(queue), sim_(sim) {}

void RewardVideo::loadAd(const LoadOptions&, std::string adUnitId) {
    auto lock = sim_.lock();
    adUnitId_ = std::move(adUnitId);
    ++sim_.counters.rewardedVideo.loadRequests;
    bool filled = sim_.drawFill(NetworkId::A);
    sim_.schedule(sim_.settingsFor(NetworkId::A).loadLatency, [this, filled] { completeLoad(filled); });
}

void RewardVideo::completeLoad(bool filled) {
    if (filled) {
        ++sim_.counters.rewardedVideo.loadsFilled;
        loaded_ = true;
        whenLoaded.raise();
        return;
    }
    ++sim_.counters.rewardedVideo.loadsFailed;
    whenLoadFailed.raise(sim_.settingsFor(NetworkId::A).failureMessage);
}

bool RewardVideo::isLoaded() const {
    auto lock = sim_.lock();
    return loaded_;
}

std::string RewardVideo::adUnitId() const {
    auto lock = sim_.lock();
    return adUnitId_;
}

void RewardVideo::show() {
    auto lock = sim_.lock();
    ++sim_.counters.rewardedVideo.showsRequested;
    if (!loaded_) {
        sim_.log("AdNetworkA: rewarded video not shown, nothing loaded");
        return;
    }
    if (sim_.screenBusy()) {
        sim_.log("AdNetworkA: rewarded video not shown, another ad is on screen");
        return;
    }
    loaded_ = false;
    ShowResult ending = sim_.drawEnding(NetworkId::A);
    if (ending == ShowResult::Failed) {
        sim_.schedule(0.0, [this] {
            whenOpening.raise();
            finish(ShowResult::Failed);
        });
        return;
    }
    ++sim_.counters.rewardedVideo.adsShown;
    sim_.beginShow(
        NetworkId::A, AdKind::RewardedVideo,
        [this] {
            whenOpening.raise();
            whenStarted.raise();
        },
        // Closed by the player before its end: skipped, whatever it would have been.
        [this, ending](bool closedEarly) { finish(closedEarly ? ShowResult::Skipped : ending); });
}

void RewardVideo::finish(ShowResult result) {
    sim_.counters.rewardedVideo.countEnding(result);
    if (result == ShowResult::Finished) whenRewarded.raise(sim_.settings().reward);
    whenClosed.raise();
}

} // namespace eng::adnet
