#pragma once
#include "server/VerifyPool.h"
#include "service/Service.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace server {

// What the operator's scraper reads at /metrics, in Prometheus's text format: requests and their
// latency by route, the verify queue, the verdicts and the database pools.
class Metrics {
  public:
    // The route a path belongs to, so each board or player is not a series of its own.
    static std::string routeOf(const std::string& method, const std::string& path);
    void request(const std::string& route, int status, double seconds);
    std::string render(const svc::ServiceStats& service, const VerifyPool::QueueState& queue);

  private:
    static constexpr std::array<double, 14> kBounds = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                       0.1,    0.25,  0.5,    1,     2.5,  5,     10};
    struct Latency {
        std::array<std::uint64_t, kBounds.size()> buckets{}; // each counts what was at most its bound
        std::uint64_t count = 0;
        double sum = 0;
    };
    std::mutex mutex_;
    std::map<std::string, Latency> latency_;                        // by route
    std::map<std::pair<std::string, int>, std::uint64_t> requests_; // by route and status
};

// A request id from the balancer when it is a sane token (letters, digits, '-', '_', '.'; at most 64),
// else a new random one.
std::string requestId(const std::string& given);

} // namespace server
