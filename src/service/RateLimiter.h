#pragma once
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace svc {

// Token buckets by key (an address or a player): `rate` requests a second on average, bursts of
// `burst`. Per server instance: behind a load balancer each instance limits its own share.
class RateLimiter {
  public:
    using Clock = std::chrono::steady_clock;
    RateLimiter(double rate, double burst) : rate_(rate), burst_(burst) {}
    bool allow(const std::string& key, Clock::time_point now = Clock::now());

  private:
    struct Bucket {
        double tokens;
        Clock::time_point at;
    };
    double rate_, burst_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

} // namespace svc
