#pragma once
#include <string>

namespace eng::adnet {

// The network's one banner format: 320 x 50 points.
enum class BannerFormat { Standard };

struct AdDimensions {
    int width;
    int height;
};

constexpr AdDimensions dimensionsOf(BannerFormat size) {
    switch (size) {
    case BannerFormat::Standard:
        return {320, 50};
    }
    return {320, 50};
}

enum class BannerPlace { Top, Bottom, TopLeft, TopRight };

struct Reward {
    std::string type;
    double amount = 0.0;
};

// How a video show ended, as AdNetworkB reports it; AdNetworkA's rewarded videos end the same three ways.
enum class ShowResult { Failed, Skipped, Finished };
const char* toString(ShowResult result);

// What a full-screen ad on screen is, for the overlay.
enum class AdKind { Interstitial, Video, RewardedVideo };
const char* toString(AdKind kind);

// The full-screen ad currently on screen: the desktop overlay draws "Advertisement", the network's
// name and a countdown from this.
struct ShownAd {
    std::string network; // "AdNetworkA", "AdNetworkB" or "AdNetworkC"
    AdKind kind = AdKind::Interstitial;
    double secondsLeft = 0.0;
};

// What tests read to see what a network was asked to do and did.
struct AdCounters {
    int loadRequests = 0; // loads asked for (AdNetworkB asks for its own)
    int loadsFilled = 0;
    int loadsFailed = 0;
    int showsRequested = 0;
    int adsShown = 0; // shows that put an ad on screen
    // How video shows ended; an AdNetworkB show refused for want of a video counts as failed.
    int finished = 0;
    int skipped = 0;
    int failed = 0;

    void countEnding(ShowResult result) {
        switch (result) {
        case ShowResult::Finished:
            ++finished;
            break;
        case ShowResult::Skipped:
            ++skipped;
            break;
        case ShowResult::Failed:
            ++failed;
            break;
        }
    }
};

} // namespace eng::adnet
