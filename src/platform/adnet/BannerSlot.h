#pragma once
#include "platform/adnet/AdTypes.h"
#include "platform/adnet/LoadOptions.h"

#include <memory>
#include <string>

namespace eng::adnet {

class AdSimulator;

// A banner slot. It is displayed as soon as an ad has loaded into it, unless hidden; hiding before
// the load keeps it hidden afterwards. The network keeps every banner view it made, as a real one
// keeps its views on screen until they are destroyed, so dropping the handle does not remove it.
class BannerSlot : public std::enable_shared_from_this<BannerSlot> {
  public:
    BannerSlot(std::weak_ptr<AdSimulator> sim, std::string adUnitId, BannerFormat size, BannerPlace position);

    void loadAd(const LoadOptions& request);
    void show();
    void hide();
    bool isLoaded() const;
    bool isVisible() const;
    BannerPlace position() const { return position_; }
    BannerFormat size() const { return size_; }
    const std::string& adUnitId() const { return adUnitId_; }

  private:
    void completeLoad(AdSimulator& sim, bool filled);

    std::weak_ptr<AdSimulator> sim_;
    const std::string adUnitId_;
    const BannerFormat size_;
    const BannerPlace position_;
    bool loaded_ = false;
    bool hidden_ = false;
};

} // namespace eng::adnet
