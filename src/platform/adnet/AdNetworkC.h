#pragma once
#include "platform/adnet/AdTypes.h"

#include <string>

namespace eng::adnet {

class AdSimulator;

// Mediation interstitials by publisher identifier, one cached at a time, and a test suite.
class AdNetworkC {
  public:
    explicit AdNetworkC(AdSimulator& sim);
    AdNetworkC(const AdNetworkC&) = delete;
    AdNetworkC& operator=(const AdNetworkC&) = delete;

    void start(std::string publisherId, int flags);
    void fetch(); // nothing more while one is cached or on its way
    bool isAvailable() const;
    void show();               // without an interstitial available: shows nothing, but the call is counted
    void openMediationCheck(); // the mediation test screen

    bool isStarted() const;
    std::string publisherId() const;
    int flags() const;
    int startCount() const;
    int testSuiteCount() const;
    AdCounters counters() const;

  private:
    AdSimulator& sim_;
    bool started_ = false;
    std::string publisherId_;
    int flags_ = 0;
    int startCount_ = 0;
    int testSuiteCount_ = 0;
    bool available_ = false;
    bool fetching_ = false;
};

} // namespace eng::adnet
