#pragma once
#include "service/Db.h"
#include "service/RateLimiter.h"
#include "service/Tokens.h"
#include "service/Verifier.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <variant>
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
    // A read-only copy of the database (a streaming replica) for the boards' reads; empty for none.
    // While it cannot be reached the boards are read from the primary, and it is tried again each second.
    std::function<std::unique_ptr<Db>()> openReplica;
    // The verification queue, kept in the database and shared by every instance on it: an accepted
    // submission is written first (pending), and any instance's takers play it. `verifyTakers` threads
    // take runs here (one per verifier process); a run's lease is renewed while it plays and, when its
    // instance dies, runs out so another instance takes it over.
    int verifyTakers = 1;
    double leaseSeconds = 10;
    double verdictWaitSeconds = 30; // a submission's request waits this long, then answers 202 (pending)
    int maxOpen = 64;               // runs waiting or playing in all (a player with none: up to twice that)
    int maxOpenPerPlayer = 4;
};

// What an operator watches: the connection pools and what became of submissions.
struct ServiceStats {
    std::size_t poolIdle = 0, poolInUse = 0; // the primary's connections
    std::size_t replicaIdle = 0;
    bool replicaUp = false;
    std::map<std::string, std::uint64_t> boardReads; // by where they were read: "replica", "primary"
    std::map<std::string, std::uint64_t> verdicts;   // by outcome: "accepted", "mismatch", ...
    std::int64_t queueOpen = 0;                      // runs waiting or playing, on every instance
    double queueOldestSeconds = 0;                   // how long the oldest of them has waited
};

// The whole games service behind one call: the HTTP server and the game's in-process mode both hand
// it requests. Safe to call from many threads; each takes a database connection from a small pool.
class Service {
  public:
    using DbFactory = std::function<std::unique_ptr<Db>()>;
    Service(DbFactory openDb, Verifier& verifier, ServiceConfig config);
    ~Service();
    Response handle(const Request& request);
    ServiceStats stats();
    // The primary answers: this instance can serve.
    bool ready();

  private:
    class Lease;
    struct Call;
    Response route(Call& call);
    Response createAccount(Call& call);
    Response me(Call& call);
    Response rotate(Call& call);
    Response revoke(Call& call);
    Response submit(Call& call);
    Response submission(Call& call, const std::string& id);
    Response run(Call& call, const std::string& id);
    struct Queued {
        std::int64_t id;
        bool first; // this request put it in the queue, so its answer is no copy's
    };
    std::variant<Queued, Response> enqueue(Db& db, std::int64_t player, const std::string& key,
                                           const std::string& sha, const std::string& bytes);
    Response awaitVerdict(Call& call, std::int64_t id, bool first);
    void takeRuns();
    void keepLeases();
    struct Claim {
        std::int64_t id, player;
        std::string key, sha, bytes;
        std::int64_t attempts;
    };
    std::optional<Claim> claim(Db& db);
    void finish(Db& db, const Claim& c, const Verdict& v);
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
    bool stillLive(Call& call, const std::string& lookup, const std::string& key);
    Response boardView(Db& db, int board, const std::string& which, const std::string& periodName,
                       const std::string& period, std::optional<std::int64_t> player,
                       const std::string& view);
    std::int64_t now() const;
    std::string allTime() const; // the key of the current simulation's all-time boards
    void note(const std::string& line) const;
    std::unique_ptr<Db> takeReplica();
    void replicaFailed(const std::string& why);
    void count(std::map<std::string, std::uint64_t>& counter, const std::string& key);

    DbFactory openDb_;
    Verifier& verifier_;
    ServiceConfig config_;
    RateLimiter byAddress_, bySubmitter_;
    std::mutex poolMutex_;
    std::vector<std::unique_ptr<Db>> pool_;
    std::size_t inUse_ = 0;
    std::mutex replicaMutex_;
    std::vector<std::unique_ptr<Db>> replicas_;
    std::chrono::steady_clock::time_point replicaRetry_{};
    bool replicaUp_ = false;
    std::mutex statsMutex_;
    std::map<std::string, std::uint64_t> boardReads_, verdicts_;
    // Recently verified tokens (by their hash), so each request needs no slow hash; each use still reads
    // the token's row, so a revocation through any instance holds everywhere at once.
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
    std::optional<CachedTop> cachedTop(int board, const std::string& period);
    void keepTop(int board, const std::string& period, CachedTop top);

    // This instance's takers and their leases' keeper; waiters hear of each run settled here at once,
    // and read the database now and then for one settled elsewhere.
    const std::string instance_;
    std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    bool stopping_ = false;
    std::uint64_t settledCount_ = 0, queuedCount_ = 0;
    std::map<std::int64_t, std::uint64_t> unavailable_; // run id -> times the verifier could not take it
    std::vector<std::thread> takers_;
    std::thread leaseKeeper_;
};

inline constexpr std::int64_t kTokenCacheSeconds = 30;

} // namespace svc
