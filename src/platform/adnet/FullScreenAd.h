#pragma once
#include "platform/adnet/Event.h"
#include "platform/adnet/LoadOptions.h"

#include <memory>
#include <string>

namespace eng::adnet {

class AdSimulator;

// A full-screen ad for one ad unit. Each loadAd completes on its own, with whenLoaded or
// whenLoadFailed; show() puts up a loaded ad and uses that load up.
class FullScreenAd : public std::enable_shared_from_this<FullScreenAd> {
  public:
    FullScreenAd(std::weak_ptr<AdSimulator> sim, MainThreadQueue& queue, std::string adUnitId);

    void loadAd(const LoadOptions& request);
    bool isLoaded() const;
    void show();
    const std::string& adUnitId() const { return adUnitId_; }

    Event<> whenLoaded;
    Event<std::string> whenLoadFailed;
    Event<> whenOpening;
    Event<> whenClosed;

  private:
    void completeLoad(AdSimulator& sim, bool filled);

    std::weak_ptr<AdSimulator> sim_;
    const std::string adUnitId_;
    bool loaded_ = false;
};

} // namespace eng::adnet
