#pragma once
#include "platform/core/Component.h"

#include <memory>
#include <string>
#include <vector>

namespace eng {
class Gui;
namespace adnet {
class BannerSlot;
class FullScreenAd;
class RewardVideo;
struct Reward;
} // namespace adnet
} // namespace eng

// The menu ad facade: one for the whole run, in front of AdNetworkA for the ads that go with scene
// changes (the ad break). Later copies remove themselves when created.
class AdManager : public eng::Component {
  public:
    enum ChannelName { Channel0 = 0, Channel1 = 1, Channel2 = 2 };

    bool forreward = false;
    std::string AllCommonUrl;
    bool IsPortrait = false;
    bool IsMenuLoaded = false;
    bool Hint = false;
    int count = 0;
    std::vector<std::string> MgImgList, MgImgLinkList, MgLinkToList, Iconlist, IconLinkList, IconToList;
    std::vector<std::string> LandList, LandLinkList, LandToList;
    static inline eng::Ref<AdManager> instance;
    bool IconLoaded = false;
    int channelName = Channel0;
    std::string bannerAdId = "offroad-banner-a";
    std::string interstitialAdId = "offroad-interstitial-a";
    std::string rewardVideoAdId = "offroad-rewarded-a";
    bool isDebug = false;
    bool isOnTop = false;
    static inline eng::adnet::RewardVideo* rewardBasedVideo = nullptr;
    int adscount = 0;

    void showInterstitial();
    void showRewardVideo();
    void loadInterstitial();
    void loadRewardVideo();
    void showBannerAd();
    void hideBannerAd();
    eng::TimedSequence OpenMenuScene(float waitTime, bool IsFromXml);
    bool isWifi_OR_Data_Availble();
    void showBiGPromot() {}
    void showadPromo() {}

    void onInterstitialEvent();
    void onInterstitialCloseEvent();
    void onRewardedVideoEvent(const eng::adnet::Reward& reward);
    void onRewardVideoClosed() {}
    void onBannerEvent(const std::string&, const std::string&) {}

    // The ad break's interstitial step: shows through the surviving facade; when there is none the
    // break goes on without an ad (a log line says so) instead of failing.
    static void showInterstitialOnInstance(eng::Engine& engine);

    const std::string& rewardedVideoText() const { return showRewardedVideoText; }
    static std::shared_ptr<eng::adnet::BannerSlot> banner() { return bannerSlot; }
    static std::shared_ptr<eng::adnet::FullScreenAd> currentInterstitial() { return interstitial; }
    // Forgets the process-wide state, for tests that start a fresh engine.
    static void resetStatics();

    void onCreate() override;
    void onEnable() override;
    void onStart() override;
    void onUi(eng::Gui& gui) override;

  private:
    bool IsMenuAdOpened = false;
    std::string showRewardedVideoText = "Show Rewarded Video";
    std::string NetworkBGameID = "offroad-game-b";
    static inline std::shared_ptr<eng::adnet::BannerSlot> bannerSlot;
    static inline std::shared_ptr<eng::adnet::FullScreenAd> interstitial;
};
