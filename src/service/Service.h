#pragma once
#include "service/Db.h"
#include "service/RateLimiter.h"
#include "service/Tokens.h"
#include "service/Verifier.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace svc {

struct Request {
    std::string method; // "GET", "POST"
    std::string path;   // "/v1/boards/3"
    std::map<std::string, std::string> query;
    std::string body;
    std::string token; // from "Authorization: Bearer ..."
    std::string peer;  // the caller's address, for rate limits
};

struct Response {
    int status = 200;
    std::string body;   // JSON
    int retryAfter = 0; // seconds, when a refusal says when to try again (503, 429)
};

struct ServiceConfig {
    TokenHashing hashing = defaultTokenHashing();
    LevelRules rules;
    double addressRate = 50, addressBurst = 200; // requests a second per address
    double submitRate = 0.5, submitBurst = 30;   // score submissions a second per player
    std::size_t maxReplayBytes = 64 * 1024;      // decoded
    std::function<std::int64_t()> now;           // seconds since the epoch; the clock when empty
    std::function<void(const std::string&)> log; // refusals and errors; never a token
};

// The whole games service behind one call: the HTTP server and the game's in-process mode both hand
// it requests. Safe to call from many threads; each takes a database connection from a small pool.
class Service {
  public:
    using DbFactory = std::function<std::unique_ptr<Db>()>;
    Service(DbFactory openDb, Verifier& verifier, ServiceConfig config);
    ~Service();
    Response handle(const Request& request);

  private:
    class Lease;
    struct Call;
    Response route(Call& call);
    Response createAccount(Call& call);
    Response me(Call& call);
    Response rotate(Call& call);
    Response revoke(Call& call);
    Response submit(Call& call);
    std::string runKey(std::string_view replay);
    std::optional<Response> firstAnswer(Db& db, std::int64_t player, const std::string& key,
                                        const std::string& sha);
    bool takenFromAnother(Db& db, std::int64_t player, const std::string& key, const std::string& sha,
                          bool autopilot);
    Response board(Call& call, const std::string& which);
    Response achievements(Call& call);
    Response event(Call& call);
    std::optional<std::int64_t> authenticate(Call& call);
    void forgetToken(const std::string& token);
    void forgetPlayer(std::int64_t player);
    std::int64_t now() const;
    void note(const std::string& line) const;

    DbFactory openDb_;
    Verifier& verifier_;
    ServiceConfig config_;
    RateLimiter byAddress_, bySubmitter_;
    std::mutex poolMutex_;
    std::vector<std::unique_ptr<Db>> pool_;
    // Recently verified tokens (by their hash), so each request needs no slow hash; revoking through
    // any instance reaches the others within kTokenCacheSeconds, and this one at once.
    std::mutex cacheMutex_;
    struct Cached {
        std::int64_t player;
        std::int64_t until;
    };
    std::unordered_map<std::string, Cached> tokenCache_;
    // Raised by every rotation and revocation once it is committed: a token read from the database
    // before then is not cached, since its row may already be revoked.
    std::uint64_t tokenGeneration_ = 0;
    // Each board's top 100 as JSON, kept while the board's top version stays: only a new best inside
    // the top moves it, so most reads of a board cost one row instead of a hundred.
    std::mutex topMutex_;
    struct CachedTop {
        std::int64_t version;
        std::string json;
    };
    std::unordered_map<std::string, CachedTop> topCache_;
    std::string topJson(Db& db, int board, const std::string& period, std::int64_t version);
};

inline constexpr std::int64_t kTokenCacheSeconds = 30;

} // namespace svc
