#pragma once
#include "platform/adnet/AdTypes.h"

#include <cstdint>
#include <string>

namespace eng::adnet {

// Relative odds of how a video show ends. A fixed outcome is odds with one non-zero weight.
struct VideoEnding {
    double finished = 1.0;
    double skipped = 0.0;
    double failed = 0.0;

    static VideoEnding always(ShowResult result) {
        switch (result) {
        case ShowResult::Failed:
            return {0.0, 0.0, 1.0};
        case ShowResult::Skipped:
            return {0.0, 1.0, 0.0};
        case ShowResult::Finished:
            return {1.0, 0.0, 0.0};
        }
        return {};
    }
};

// How one simulated network behaves. All times are unscaled seconds.
struct NetworkSimSettings {
    double fillProbability = 1.0;
    double loadLatency = 0.5;
    double showSeconds = 3.0; // how long a full-screen ad stays up unless closed
    VideoEnding videoEnding{};
    std::string failureMessage = "No fill";
    // AdNetworkB fills its video on its own; after a no-fill it tries again this much later.
    double refillRetrySeconds = 5.0;
};

struct AdSimulatorSettings {
    std::uint64_t seed = 1;
    NetworkSimSettings a;
    NetworkSimSettings b;
    NetworkSimSettings c;
    Reward reward{"coins", 10.0}; // what a finished AdNetworkA rewarded video grants
};

} // namespace eng::adnet
