#pragma once
#include "platform/adnet/AdTypes.h"

#include <functional>
#include <string>

namespace eng::adnet {

class AdSimulator;

// Videos of one default placement, by game identifier. The network fills its video by itself: some
// latency after initialize(), again after each show, and again a while after a no-fill. A show's
// result, when asked for, reaches the callback on the main thread.
class AdNetworkB {
  public:
    explicit AdNetworkB(AdSimulator& sim);
    AdNetworkB(const AdNetworkB&) = delete;
    AdNetworkB& operator=(const AdNetworkB&) = delete;

    bool isInitialized() const;
    void initialize(std::string gameId); // later calls are counted and change nothing
    int initializeCount() const;
    std::string gameId() const;

    bool isReady() const;
    void show();
    // Without a ready video nothing is shown and the callback gets Failed.
    void show(std::function<void(ShowResult)> onResult);

    AdCounters counters() const;

  private:
    void refill();
    void report(ShowResult result, const std::function<void(ShowResult)>& onResult);

    AdSimulator& sim_;
    bool initialized_ = false;
    int initializeCount_ = 0;
    std::string gameId_;
    bool ready_ = false;
    bool filling_ = false;
};

} // namespace eng::adnet
