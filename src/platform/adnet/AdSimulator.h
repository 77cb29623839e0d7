#pragma once
#include "platform/adnet/AdSimulatorSettings.h"
#include "platform/adnet/AdTypes.h"
#include "platform/core/Log.h"
#include "platform/core/MainThreadQueue.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string_view>
#include <thread>
#include <utility>

namespace eng::adnet {

enum class NetworkId { A, B, C };
const char* nameOf(NetworkId network);

// The clock, dice and thread shared by the three networks. Time only moves in tick(), on the
// engine's unscaled clock; work that falls due is run by the network thread while tick() waits for
// it, so everything a tick raises is in the main-thread queue, in due order, when tick() returns.
//
// One mutex guards the simulator and every ad object's state. The network thread holds it while it
// runs due work; the ad objects take it in their public calls. Members marked "locked" expect the
// caller to hold it.
class AdSimulator {
  public:
    using Lock = std::unique_lock<std::mutex>;

    AdSimulator(MainThreadQueue& queue, AdSimulatorSettings settings, Log* log);
    ~AdSimulator();
    AdSimulator(const AdSimulator&) = delete;
    AdSimulator& operator=(const AdSimulator&) = delete;

    // Stops and joins the network thread; work not yet due is dropped. Safe to call twice.
    void stop();

    void tick(double unscaledSeconds);
    double now() const;
    std::optional<ShownAd> shownAd() const;
    void closeShownAd();

    Lock lock() const { return Lock(mutex_); }
    // A copy of state the network thread also writes, taken under the lock: the networks' getters.
    template <class T> T read(const T& field) const {
        Lock held = lock();
        return field;
    }

    // --- locked ---
    MainThreadQueue& queue() { return queue_; }
    const NetworkSimSettings& settingsFor(NetworkId network) const;
    const AdSimulatorSettings& settings() const { return settings_; }
    void schedule(double delaySeconds, std::function<void()> task);
    bool drawFill(NetworkId network);
    ShowResult drawEnding(NetworkId network);
    bool screenBusy() const { return onScreen_.has_value(); }
    // Puts a full-screen ad up for the network's show time; false when another ad is already up.
    // On the network thread, `open` runs at the next tick and `finish(closedEarly)` when the time is
    // up or the player closed it.
    bool beginShow(NetworkId network, AdKind kind, std::function<void()> open,
                   std::function<void(bool closedEarly)> finish);
    void log(std::string_view line) const;

    // What each network was asked and did; the networks hand out copies.
    struct Counters {
        AdCounters interstitial;
        AdCounters rewardedVideo;
        AdCounters banner;
        AdCounters b;
        AdCounters c;
    };
    Counters counters;

  private:
    struct OnScreen {
        std::uint64_t id;
        NetworkId network;
        AdKind kind;
        std::int64_t endMicros;
        std::function<void(bool)> finish;
    };

    void run();
    void runDue();
    void endShow(std::uint64_t id);
    void validate(NetworkSimSettings& s, const char* name);

    MainThreadQueue& queue_;
    AdSimulatorSettings settings_;
    Log* log_;

    mutable std::mutex mutex_;
    std::condition_variable wake_; // main -> network thread: work handed over, or stop
    std::condition_variable done_; // network thread -> main: handed work posted
    std::uint64_t handed_ = 0;
    std::uint64_t finished_ = 0;
    bool stopping_ = false;

    std::int64_t nowMicros_ = 0;
    std::uint64_t nextSeq_ = 0;
    // Keyed by (due time, order of scheduling), so equal times keep their order.
    std::map<std::pair<std::int64_t, std::uint64_t>, std::function<void()>> tasks_;
    std::mt19937_64 dice_[3];
    std::optional<OnScreen> onScreen_;
    std::uint64_t nextShowId_ = 1;

    std::thread thread_; // last: starts once everything above exists
};

} // namespace eng::adnet
