/*
 * Keeps one video in stock and plays it on request, as tasks on the simulator's clock.
 * initialize() starts the first fill; a show uses up the video, and once its ending is reported
 * the next fill begins. The private report() and refill() expect the simulator's lock to be held,
 * as it is while a task runs. Tasks capture this object, so the simulator must be stopped before
 * it is destroyed.
 */
#include "platform/adnet/AdNetworkB.h"

#include "platform/adnet/AdSimulator.h"

namespace eng::adnet {

AdNetworkB::AdNetworkB(AdSimulator& sim) : sim_(sim) {}

bool AdNetworkB::isInitialized() const {
    return sim_.read(initialized_);
}

void AdNetworkB::initialize(std::string gameId) {
    auto lock = sim_.lock();
    ++initializeCount_;
    if (initialized_) return;
    initialized_ = true;
    gameId_ = std::move(gameId);
    refill();
}

int AdNetworkB::initializeCount() const {
    return sim_.read(initializeCount_);
}

std::string AdNetworkB::gameId() const {
    return sim_.read(gameId_);
}

bool AdNetworkB::isReady() const {
    return sim_.read(ready_);
}

AdCounters AdNetworkB::counters() const {
    return sim_.read(sim_.counters.b);
}

void AdNetworkB::show() {
    show(nullptr);
}

void AdNetworkB::show(std::function<void(ShowResult)> onResult) {
    auto lock = sim_.lock();
    ++sim_.counters.b.showsRequested;
    // Tested in this order, so the log names the first reason that applies. A refusal for a busy
    // screen leaves ready_ set, and the video can be shown later.
    const char* refusal = !initialized_       ? "AdNetworkB: video not shown, not initialised"
                          : !ready_           ? "AdNetworkB: video not shown, none ready"
                          : sim_.screenBusy() ? "AdNetworkB: video not shown, another ad is on screen"
                                              : nullptr;
    if (refusal) {
        sim_.log(refusal);
        // Results always arrive later, never inside show().
        sim_.schedule(0.0, [this, onResult = std::move(onResult)] { report(ShowResult::Failed, onResult); });
        return;
    }
    ready_ = false;
    // Drawn before anything is on screen: a failed video never gets there and is not counted in
    // adsShown.
    ShowResult ending = sim_.drawEnding(NetworkId::B);
    if (ending == ShowResult::Failed) {
        sim_.schedule(0.0, [this, onResult = std::move(onResult)] {
            report(ShowResult::Failed, onResult);
            refill();
        });
        return;
    }
    ++sim_.counters.b.adsShown;
    // The returned value needs no test, since screenBusy() was found false under the same lock.
    // Closing early turns even a drawn Finished into Skipped.
    sim_.beginShow(NetworkId::B, AdKind::Video, nullptr,
                   [this, ending, onResult = std::move(onResult)](bool closedEarly) {
                       report(closedEarly ? ShowResult::Skipped : ending, onResult);
                       refill();
                   });
}

void AdNetworkB::report(ShowResult result, const std::function<void(ShowResult)>& onResult) {
    sim_.counters.b.countEnding(result);
    // Queued for the main thread, so the callback does not run on the simulator's thread under its
    // lock. Without a callback the ending is still counted.
    if (onResult) sim_.queue().post([onResult, result] { onResult(result); });
}

void AdNetworkB::refill() {
    if (ready_ || filling_) return;
    filling_ = true;
    ++sim_.counters.b.loadRequests;
    const NetworkSimSettings& settings = sim_.settingsFor(NetworkId::B);
    bool filled = sim_.drawFill(NetworkId::B);
    sim_.schedule(settings.loadLatency, [this, filled] {
        filling_ = false;
        if (filled) {
            ++sim_.counters.b.loadsFilled;
            ready_ = true;
            return;
        }
        ++sim_.counters.b.loadsFailed;
        const NetworkSimSettings& s = sim_.settingsFor(NetworkId::B);
        sim_.log("AdNetworkB: no video: " + s.failureMessage);
        // With a latency of 0.5 s and a retry of 10 s, a request made at 0 fails at 0.5 and the
        // next goes out at 10.5, if ticks fall on those times.
        sim_.schedule(s.refillRetrySeconds, [this] { refill(); });
    });
}

} // namespace eng::adnet
