#include "platform/adnet/AdNetworkC.h"

#include "platform/adnet/AdSimulator.h"

namespace eng::adnet {

AdNetworkC::AdNetworkC(AdSimulator& sim) : sim_(sim) {}

void AdNetworkC::start(std::string publisherId, int flags) {
    auto lock = sim_.lock();
    ++startCount_;
    started_ = true;
    // A repeated start() replaces the identifier and flags but leaves a cached ad alone.
    publisherId_ = std::move(publisherId);
    flags_ = flags;
}

void AdNetworkC::fetch() {
    auto lock = sim_.lock();
    ++sim_.counters.c.loadRequests;
    if (!started_) {
        sim_.log("AdNetworkC: fetch ignored, not started");
        return;
    }
    // Tested before the draw, so a redundant fetch uses up no random number and does not shift
    // later results.
    if (available_ || fetching_) return;
    fetching_ = true;
    bool filled = sim_.drawFill(NetworkId::C);
    sim_.schedule(sim_.settingsFor(NetworkId::C).loadLatency, [this, filled] {
        fetching_ = false;
        if (filled) {
            ++sim_.counters.c.loadsFilled;
            available_ = true;
            return;
        }
        ++sim_.counters.c.loadsFailed;
        sim_.log("AdNetworkC: fetch failed: " + sim_.settingsFor(NetworkId::C).failureMessage);
    });
}

bool AdNetworkC::isAvailable() const {
    return sim_.read(available_);
}

void AdNetworkC::show() {
    auto lock = sim_.lock();
    ++sim_.counters.c.showsRequested;
    if (!available_) {
        sim_.log("AdNetworkC: interstitial not shown, none available");
        return;
    }
    // The finish callback does nothing but must not be empty, because the simulator calls it
    // without a test. A busy screen leaves available_ set, so the ad is kept for a later show().
    if (!sim_.beginShow(NetworkId::C, AdKind::Interstitial, nullptr, [](bool) {})) {
        sim_.log("AdNetworkC: interstitial not shown, another ad is on screen");
        return;
    }
    available_ = false;
    ++sim_.counters.c.adsShown;
}

void AdNetworkC::openMediationCheck() {
    auto lock = sim_.lock();
    ++testSuiteCount_;
    sim_.log("AdNetworkC: test suite opened");
}

bool AdNetworkC::isStarted() const {
    return sim_.read(started_);
}

std::string AdNetworkC::publisherId() const {
    return sim_.read(publisherId_);
}

int AdNetworkC::flags() const {
    return sim_.read(flags_);
}

int AdNetworkC::startCount() const {
    return sim_.read(startCount_);
}

int AdNetworkC::testSuiteCount() const {
    return sim_.read(testSuiteCount_);
}

AdCounters AdNetworkC::counters() const {
    return sim_.read(sim_.counters.c);
}

} // namespace eng::adnet
