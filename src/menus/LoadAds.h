#pragma once
#include "platform/core/Component.h"

#include <string>

// The boot splash: normal time, the video network initialised through the ad manager, then the next
// scene of the build order after `loadingtime` seconds.
class LoadAds : public eng::Component {
  public:
    void ShowNextLevel();
    void onCreate() override;

    // Scene settings.
    std::string BannerId;
    std::string InterstitialId;
    std::string networkBid = "offroad-game-b";
    std::string networkCid;
    float loadingtime = 6.0f;
};
