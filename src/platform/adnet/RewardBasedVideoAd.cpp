/*
 * Takes the rewarded video from load request to closing event. Public calls hold the simulator's
 * mutex and only record state or schedule work; completeLoad and finish run later on the network
 * thread, which already holds that mutex, so they must not lock it again. One loaded flag serves
 * every ad unit id: a filled load sets it and a show that passes both refusals uses it up.
 */
#include "platform/adnet/RewardBasedVideoAd.h"

#include "platform/adnet/AdSimulator.h"

namespace eng::adnet {

RewardBasedVideoAd::RewardBasedVideoAd(AdSimulator& sim, MainThreadQueue& queue)
    : OnAdLoaded(queue), OnAdFailedToLoad(queue), OnAdOpening(queue), OnAdStarted(queue), OnAdRewarded(queue),
      OnAdClosed(queue), sim_(sim) {}

void RewardBasedVideoAd::loadAd(const AdRequest&, std::string adUnitId) {
    auto lock = sim_.lock();
    adUnitId_ = std::move(adUnitId);
    ++sim_.counters.rewardedVideo.loadRequests;
    bool filled = sim_.drawFill(NetworkId::A);
    sim_.schedule(sim_.settingsFor(NetworkId::A).loadLatency, [this, filled] { completeLoad(filled); });
}

void RewardBasedVideoAd::completeLoad(bool filled) {
    if (filled) {
        ++sim_.counters.rewardedVideo.loadsFilled;
        loaded_ = true;
        OnAdLoaded.raise();
        return;
    }
    // A failed reload leaves loaded_ alone, so a video loaded earlier can still be shown.
    ++sim_.counters.rewardedVideo.loadsFailed;
    OnAdFailedToLoad.raise(sim_.settingsFor(NetworkId::A).failureMessage);
}

bool RewardBasedVideoAd::isLoaded() const {
    auto lock = sim_.lock();
    return loaded_;
}

std::string RewardBasedVideoAd::adUnitId() const {
    auto lock = sim_.lock();
    return adUnitId_;
}

void RewardBasedVideoAd::show() {
    auto lock = sim_.lock();
    ++sim_.counters.rewardedVideo.showsRequested;
    if (!loaded_) {
        sim_.log("AdNetworkA: rewarded video not shown, nothing loaded");
        return;
    }
    // Checked before loaded_ is cleared, so a refused show keeps its video. The mutex stays held
    // from here on, so beginShow below cannot find the screen taken.
    if (sim_.screenBusy()) {
        sim_.log("AdNetworkA: rewarded video not shown, another ad is on screen");
        return;
    }
    loaded_ = false;
    ShowResult ending = sim_.drawEnding(NetworkId::A);
    // A failed play never takes the screen or counts as shown; the zero delay moves its events to
    // the network thread.
    if (ending == ShowResult::Failed) {
        sim_.schedule(0.0, [this] {
            OnAdOpening.raise();
            finish(ShowResult::Failed);
        });
        return;
    }
    ++sim_.counters.rewardedVideo.adsShown;
    sim_.beginShow(
        NetworkId::A, AdKind::RewardedVideo,
        [this] {
            OnAdOpening.raise();
            OnAdStarted.raise();
        },
        // Closed by the player before its end: skipped, whatever it would have been.
        [this, ending](bool closedEarly) { finish(closedEarly ? ShowResult::Skipped : ending); });
}

void RewardBasedVideoAd::finish(ShowResult result) {
    sim_.counters.rewardedVideo.countEnding(result);
    if (result == ShowResult::Finished) OnAdRewarded.raise(sim_.settings().reward);
    OnAdClosed.raise();
}

} // namespace eng::adnet
