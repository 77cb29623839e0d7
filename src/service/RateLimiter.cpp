/*
 * Refills a key's bucket by the time since its last call, then takes one token or refuses.
 */
#include "service/RateLimiter.h"

#include <algorithm>

namespace svc {

bool RateLimiter::allow(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (buckets_.size() > 100000) // forget idle keys rather than grow without bound
        std::erase_if(buckets_, [&](const auto& kv) { return now - kv.second.at > std::chrono::minutes(5); });
    auto [it, fresh] = buckets_.try_emplace(key, Bucket{burst_, now});
    Bucket& b = it->second;
    if (!fresh) {
        double elapsed = std::chrono::duration<double>(now - b.at).count();
        b.tokens = std::min(burst_, b.tokens + elapsed * rate_);
        // A refused call moves the time on too, since its refill is already counted in the tokens.
        b.at = now;
    }
    if (b.tokens < 1.0) return false;
    b.tokens -= 1.0;
    return true;
}

} // namespace svc
