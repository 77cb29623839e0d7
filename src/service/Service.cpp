#include "service/Service.h"

#include "service/Achievements.h"
#include "service/Base64.h"
#include "service/Boards.h"
#include "service/Migrations.h"
#include "service/Names.h"
#include "service/PublicViews.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <nlohmann/json.hpp>

namespace svc {

using json = nlohmann::json;

namespace {

// Text from outside (a name, a query key) may be any bytes; what is not UTF-8 is replaced, never thrown.
Response reply(int status, const json& body) {
    return {status, body.dump(-1, ' ', false, json::error_handler_t::replace)};
}
Response error(int status, const std::string& why) {
    return reply(status, json{{"error", why}});
}

const std::string kTaken = "this run was submitted by another player";
// How often a waiter reads the queue for a run settled on another instance, and an idle taker for runs.
constexpr auto kQueuePoll = std::chrono::milliseconds(250);
// Leases run out on a run this many times (its instance died playing it) before it is refused.
constexpr std::int64_t kMostTakeovers = 3;

// Leases and queue times are compared between instances: the wall clock, in milliseconds.
std::int64_t wallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Thrown by code running under handle, which answers 400 with this text; the client sees it word
// for word.
struct BadRequest {
    std::string why;
};

// A JSON object with exactly the keys given (all required): anything else is refused.
json strictObject(const std::string& body,
                  std::initializer_list<std::pair<const char*, json::value_t>> keys) {
    json j = json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) throw BadRequest{"the body must be a JSON object"};
    // Equal size plus every listed key found means there is no extra field. A key repeated in the
    // text counts once, with its last value.
    if (j.size() != keys.size()) throw BadRequest{"unexpected or missing fields"};
    for (auto& [key, type] : keys) {
        auto it = j.find(key);
        if (it == j.end()) throw BadRequest{std::string("missing field '") + key + "'"};
        // The parser types 5 as unsigned and -5 as signed, so a field asked for as an integer must
        // accept both. 5.0 is a float and is refused.
        bool ok = it->type() == type ||
                  (type == json::value_t::number_integer && it->type() == json::value_t::number_unsigned);
        if (!ok) throw BadRequest{std::string("field '") + key + "' has the wrong type"};
    }
    return j;
}

json rankedJson(const std::vector<Ranked>& rows, int board) {
    json out = json::array();
    for (const Ranked& r : rows) {
        json row{{"rank", r.rank}, {"player", r.player}, {"name", r.name}};
        if (board == kTotalBoard) {
            row["levels"] = totalLevels(r.score);
            row["time_ms"] = totalMs(r.score);
        } else {
            row["time_ms"] = r.score;
            if (r.run > 0) row["run"] = r.run;
        }
        out.push_back(std::move(row));
    }
    return out;
}

} // namespace

// A database connection borrowed from the pool for one request.
class Service::Lease {
  public:
    explicit Lease(Service& s) : s_(s) {}
    ~Lease() { release(); }
    Db& db() {
        if (db_) return *db_;
        {
            std::lock_guard lock(s_.poolMutex_);
            if (!s_.pool_.empty()) {
                db_ = std::move(s_.pool_.back());
                s_.pool_.pop_back();
            }
            ++s_.inUse_;
        }
        if (!db_) {
            try {
                db_ = s_.openDb_();
            } catch (...) {
                std::lock_guard lock(s_.poolMutex_);
                --s_.inUse_;
                throw;
            }
        }
        return *db_;
    }
    // Back to the pool, for others while this request waits on something slow.
    void release() {
        if (!db_) return;
        std::lock_guard lock(s_.poolMutex_);
        s_.pool_.push_back(std::move(db_));
        --s_.inUse_;
    }
    // A connection that failed mid-request is not put back.
    void discard() {
        if (!db_) return;
        db_.reset();
        std::lock_guard lock(s_.poolMutex_);
        --s_.inUse_;
    }

  private:
    Service& s_;
    std::unique_ptr<Db> db_;
};

struct Service::Call {
    const Request& req;
    Lease lease;
    Db& db() { return lease.db(); }
};

Service::Service(DbFactory openDb, Verifier& verifier, ServiceConfig config)
    : openDb_(std::move(openDb)), verifier_(verifier), config_(std::move(config)),
      byAddress_(config_.addressRate, config_.addressBurst),
      bySubmitter_(config_.submitRate, config_.submitBurst), instance_(randomHex(8)) {
    if (!initCrypto()) throw std::runtime_error("libsodium failed to start");
    auto db = openDb_();
    migrate(*db);
    pool_.push_back(std::move(db));
    for (int i = 0; i < config_.verifyTakers; ++i)
        takers_.emplace_back([this] { takeRuns(); });
    if (!takers_.empty()) leaseKeeper_ = std::thread([this] { keepLeases(); });
}

Service::~Service() {
    {
        std::lock_guard lock(queueMutex_);
        stopping_ = true;
    }
    queueChanged_.notify_all();
    for (auto& t : takers_)
        t.join();
    if (leaseKeeper_.joinable()) leaseKeeper_.join();
}

std::string Service::allTime() const {
    return periodKey("all", 0, config_.rules.simulation);
}

std::int64_t Service::now() const {
    if (config_.now) return config_.now();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void Service::note(const std::string& line) const {
    if (config_.log) config_.log(line);
}

Response Service::handle(const Request& request) {
    if (!request.peer.empty() && !byAddress_.allow(request.peer)) return error(429, "too many requests");
    Call call{request, Lease(*this)};
    try {
        return route(call);
    } catch (const BadRequest& e) {
        return error(400, e.why);
    } catch (const DbError& e) {
        call.lease.discard();
        note(std::string("database error: ") + e.what());
        return error(503, "the service is unavailable");
    } catch (const std::exception& e) {
        // Logged for the operator; the caller learns only that no answer came.
        note(std::string("internal error: ") + e.what());
        return error(503, "the service is unavailable");
    }
}

Response Service::route(Call& call) {
    const std::string& m = call.req.method;
    const std::string& p = call.req.path;
    if (m == "GET" && p == "/v1/health")
        return reply(200, {{"ok", true}, {"schema", schemaVersion(call.db())}});
    if (m == "POST" && p == "/v1/accounts") return createAccount(call);
    if (m == "GET" && p == "/v1/me") return me(call);
    if (m == "POST" && p == "/v1/tokens/rotate") return rotate(call);
    if (m == "POST" && p == "/v1/tokens/revoke") return revoke(call);
    if (m == "POST" && p == "/v1/scores") return submit(call);
    static const std::string runs = "/v1/runs/";
    if (m == "GET" && p.rfind(runs, 0) == 0) return run(call, p.substr(runs.size()));
    static const std::string submissions = "/v1/submissions/";
    if (m == "GET" && p.rfind(submissions, 0) == 0) return submission(call, p.substr(submissions.size()));
    if (m == "GET" && p == "/v1/achievements") return achievements(call);
    if (m == "POST" && p == "/v1/events") return event(call);
    static const std::string boards = "/v1/boards/";
    if (m == "GET" && p.rfind(boards, 0) == 0) return board(call, p.substr(boards.size()));
    return error(404, "no such resource");
}

std::optional<std::int64_t> Service::authenticate(Call& call) {
    auto parts = splitToken(call.req.token);
    if (!parts) return std::nullopt;
    std::string key = sha256Hex(call.req.token);
    std::int64_t t = now();
    std::uint64_t generation;
    std::optional<std::int64_t> cached;
    {
        std::lock_guard lock(cacheMutex_);
        if (auto it = tokenCache_.find(key); it != tokenCache_.end()) {
            if (it->second.until > t)
                cached = it->second.player;
            else
                tokenCache_.erase(it);
        }
        generation = tokenGeneration_;
    }
    if (cached) return stillLive(call, parts->first, key) ? cached : std::nullopt;
    auto rows = call.db().query("SELECT player_id, hash FROM tokens WHERE lookup = ? AND revoked_at IS NULL",
                                {parts->first});
    const std::string hash = rows.empty() ? std::string() : asText(rows[0][1]);
    if (rows.empty() || !secretMatches(hash, parts->second)) return std::nullopt;
    std::int64_t player = asInt(rows[0][0]);
    if (auto again = rehashed(hash, parts->second, config_.hashing))
        call.db().exec("UPDATE tokens SET hash = ? WHERE lookup = ? AND hash = ?",
                       {*again, parts->first, hash});
    std::lock_guard lock(cacheMutex_);
    if (generation != tokenGeneration_) return player; // a revocation came in between: not kept
    if (tokenCache_.size() > 100000) tokenCache_.clear();
    tokenCache_[key] = {player, t + kTokenCacheSeconds};
    return player;
}

// A kept token is checked against its row on every call (one indexed read, no slow hash), so a
// revocation or rotation through any instance holds on all of them from the moment it commits.
bool Service::stillLive(Call& call, const std::string& lookup, const std::string& key) {
    if (!call.db().query("SELECT 1 FROM tokens WHERE lookup = ? AND revoked_at IS NULL", {lookup}).empty())
        return true;
    std::lock_guard lock(cacheMutex_);
    tokenCache_.erase(key);
    return false;
}

void Service::forgetToken(const std::string& token) {
    std::lock_guard lock(cacheMutex_);
    ++tokenGeneration_;
    tokenCache_.erase(sha256Hex(token));
}

// Every kept sign-in of the player (rare: only an account made again from its key needs it).
void Service::forgetPlayer(std::int64_t player) {
    std::lock_guard lock(cacheMutex_);
    ++tokenGeneration_;
    std::erase_if(tokenCache_, [&](const auto& entry) { return entry.second.player == player; });
}

// With a key of the game's own making (kept before it was sent), creating an account is idempotent:
// when the answer was lost, the same request again gets the same account, with a new token in place
// of the one that never arrived. The key is kept as its hash, and is spent once the player rotates
// or revokes a token.
Response Service::createAccount(Call& call) {
    json body = json::parse(call.req.body, nullptr, false);
    const bool keyed = body.is_object() && body.contains("key");
    json j =
        keyed ? strictObject(call.req.body, {{"name", json::value_t::string}, {"key", json::value_t::string}})
              : strictObject(call.req.body, {{"name", json::value_t::string}});
    std::string name = j["name"];
    if (auto why = nameProblem(name)) return error(400, *why);
    Value keyHash = nullptr;
    if (keyed) {
        const std::string key = j["key"];
        if (key.size() < 32 || key.size() > 128 ||
            !std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isalnum(c); }))
            throw BadRequest{"'key' is 32 to 128 letters and digits"};
        keyHash = sha256Hex(key);
    }
    NewToken token = makeToken(config_.hashing);
    Db& db = call.db();
    for (int attempt = 0;; ++attempt) {
        try {
            Transaction t(db);
            std::optional<std::int64_t> id;
            std::string kept = name;
            if (keyed) {
                auto made = db.query("SELECT id, name, name_key FROM players WHERE key_hash = ?", {keyHash});
                if (!made.empty()) {
                    if (asText(made[0][2]) != nameKey(name))
                        return error(409, "that key made another account");
                    id = asInt(made[0][0]);
                    kept = asText(made[0][1]);
                    db.exec("UPDATE tokens SET revoked_at = ? WHERE player_id = ? AND revoked_at IS NULL",
                            {now(), *id});
                }
            }
            if (!id) {
                id = asInt(
                    db.query("INSERT INTO players (name, name_key, created_at, key_hash) VALUES (?, ?, ?, ?) "
                             "RETURNING id",
                             {name, nameKey(name), now(), keyHash})
                        .at(0)
                        .at(0));
            }
            db.exec("INSERT INTO tokens (player_id, lookup, hash, created_at) VALUES (?, ?, ?, ?)",
                    {*id, token.lookup, token.hash, now()});
            t.commit();
            forgetPlayer(*id);
            return reply(201, {{"player", *id}, {"name", kept}, {"token", token.token}});
        } catch (const UniqueViolation&) {
            // The same key's first request may have made the account meanwhile: answered as its retry.
            if (!keyed || attempt > 0) return error(409, "that name, or one that looks like it, is taken");
        }
    }
}

Response Service::me(Call& call) {
    auto player = authenticate(call);
    if (!player) return error(401, "sign in first");
    auto rows = call.db().query("SELECT name FROM players WHERE id = ?", {*player});
    return reply(200, {{"player", *player}, {"name", rows.empty() ? "" : asText(rows[0][0])}});
}

Response Service::rotate(Call& call) {
    auto player = authenticate(call);
    if (!player) return error(401, "sign in first");
    NewToken token = makeToken(config_.hashing);
    Db& db = call.db();
    bool rotated = false;
    try {
        Transaction t(db);
        // Only one rotation of a token wins; a second one racing it finds the token spent.
        rotated = !db.query("UPDATE tokens SET revoked_at = ? WHERE lookup = ? AND revoked_at IS NULL "
                            "RETURNING id",
                            {now(), splitToken(call.req.token)->first})
                       .empty();
        if (rotated) {
            db.exec("INSERT INTO tokens (player_id, lookup, hash, created_at) VALUES (?, ?, ?, ?)",
                    {*player, token.lookup, token.hash, now()});
            db.exec("UPDATE players SET key_hash = NULL WHERE id = ? AND key_hash IS NOT NULL", {*player});
            t.commit();
        }
    } catch (...) {
        forgetToken(call.req.token); // the commit may have landed before the failure
        throw;
    }
    forgetToken(call.req.token);
    if (!rotated) return error(401, "sign in first");
    return reply(200, {{"token", token.token}});
}

Response Service::revoke(Call& call) {
    auto player = authenticate(call);
    if (!player) return error(401, "sign in first");
    try {
        Db& db = call.db();
        Transaction t(db);
        db.exec("UPDATE tokens SET revoked_at = ? WHERE lookup = ? AND revoked_at IS NULL",
                {now(), splitToken(call.req.token)->first});
        db.exec("UPDATE players SET key_hash = NULL WHERE id = ? AND key_hash IS NOT NULL", {*player});
        t.commit();
    } catch (...) {
        forgetToken(call.req.token);
        throw;
    }
    forgetToken(call.req.token);
    return reply(200, {{"revoked", true}});
}

// A run is the same run when it drives the same, however its file was written (the verifier reads
// that from the decoded frames; when it cannot tell, the bytes decide). A player who sends a run
// again (a lost answer, a resend while the first copy was still being played) makes the same request,
// and gets the answer the first copy got.
std::string Service::runKey(std::string_view replay) {
    std::string key = verifier_.identify(replay);
    return key.empty() ? sha256Hex(replay) : key;
}

// The answer the player's first copy of this run got, when there was one. `sha` finds the runs kept
// before runs had keys.
std::optional<Response> Service::firstAnswer(Db& db, std::int64_t player, const std::string& key,
                                             const std::string& sha) {
    auto rows = db.query("SELECT level, time_ms, verdict FROM runs WHERE player_id = ? AND (run_key = ? OR "
                         "(run_key IS NULL AND replay_sha = ?))",
                         {player, key, sha});
    if (rows.empty()) return std::nullopt;
    json out = json::parse(asText(rows[0][2]), nullptr, false);
    if (!out.is_object()) { // kept before answers were: its standing now
        std::int64_t level = asInt(rows[0][0]), timeMs = asInt(rows[0][1]);
        auto best = optInt(db.query("SELECT score FROM best WHERE board = ? AND period = ? AND player_id = ?",
                                    {level, allTime(), player}));
        out = {{"status", "accepted"},
               {"level", level},
               {"time_ms", timeMs},
               {"new_best", best == timeMs},
               {"rank", rankOf(db, int(level), allTime(), player).value_or(0)},
               {"of", boardMeta(db, int(level), allTime()).players},
               {"unlocked", json::array()}};
    }
    out["duplicate"] = true;
    return reply(200, out);
}

// Another player sent this run first. Only the autopilot drives the same inputs twice, and the game
// writes a run's file the same way every time: the autopilot's run from a second player is their own
// when it is those very bytes. Anything else is a copy: two people's drives never agree frame by
// frame, and a file written again differently was taken and rewritten.
bool Service::takenFromAnother(Db& db, std::int64_t player, const std::string& key, const std::string& sha,
                               bool autopilot) {
    return !db.query("SELECT 1 FROM runs WHERE (run_key = ? OR (run_key IS NULL AND replay_sha = ?)) AND "
                     "player_id <> ? AND NOT (autopilot = 1 AND ? = 1 AND substr(replay_sha, 1, 64) = ?)",
                     {key, sha, player, std::int64_t(autopilot ? 1 : 0), sha})
                .empty();
}

Response Service::submit(Call& call) {
    auto player = authenticate(call);
    if (!player) return error(401, "sign in first");
    if (!bySubmitter_.allow("p" + std::to_string(*player))) return error(429, "too many submissions");
    json j = strictObject(call.req.body, {{"replay", json::value_t::string}});
    auto bytes = fromBase64(j["replay"].get<std::string>(), config_.maxReplayBytes);
    if (!bytes) return error(400, "the replay is not base64 or is too large");
    const std::string sha = sha256Hex(*bytes), key = runKey(*bytes);
    Db& db = call.db();
    if (auto first = firstAnswer(db, *player, key, sha)) return *first;
    // A copy of another player's run whatever this one turns out to be: refused before it is kept.
    if (takenFromAnother(db, *player, key, sha, true)) return error(409, kTaken);
    auto queued = enqueue(db, *player, key, sha, toBase64(*bytes));
    if (auto* refused = std::get_if<Response>(&queued)) return *refused;
    // Slow: waited for with no connection held.
    call.lease.release();
    return awaitVerdict(call, std::get<Queued>(queued).id, std::get<Queued>(queued).first);
}

// Kept before anything is played, so an accepted run outlives the instance that took it. A run the
// player sent before is the same entry: waited for again, or its answer; one refused is played again,
// since the refusal may have been the verifier's own trouble.
std::variant<Service::Queued, Response> Service::enqueue(Db& db, std::int64_t player, const std::string& key,
                                                         const std::string& sha, const std::string& bytes) {
    for (int attempt = 0;; ++attempt) {
        try {
            Transaction t(db);
            if (db.dialect() == Dialect::Postgres)
                db.query("SELECT id FROM players WHERE id = ? FOR UPDATE", {player});
            auto kept =
                db.query("SELECT id, state, status FROM submissions WHERE player_id = ? AND run_key = ?",
                         {player, key});
            const bool again = !kept.empty();
            if (again && (asText(kept[0][1]) != "done" || optInt({Row{kept[0][2]}}) == 200)) {
                t.commit();
                return Queued{asInt(kept[0][0]), false};
            }
            auto open =
                db.query("SELECT COUNT(*), COALESCE(SUM(CASE WHEN player_id = ? THEN 1 ELSE 0 END), 0) "
                         "FROM submissions WHERE state <> 'done'",
                         {player});
            const std::int64_t all = asInt(open[0][0]), mine = asInt(open[0][1]);
            const char* busy =
                mine >= config_.maxOpenPerPlayer ? "too many of this player's runs are being verified"
                : all >= 2 * std::int64_t(config_.maxOpen) || (all >= config_.maxOpen && mine > 0)
                    ? "verification is busy; try again"
                    : nullptr;
            if (busy) {
                count(verdicts_, "overloaded");
                Response r = error(503, busy);
                r.retryAfter = 5;
                return r;
            }
            std::int64_t id;
            if (again) {
                id = asInt(kept[0][0]);
                db.exec("UPDATE submissions SET state = 'pending', bytes = ?, owner = NULL, lease_until = 0, "
                        "attempts = 0, status = NULL, answer = NULL, created_at = ? WHERE id = ?",
                        {bytes, wallMs(), id});
            } else {
                id = asInt(db.query("INSERT INTO submissions (player_id, run_key, replay_sha, bytes, state, "
                                    "created_at) VALUES (?, ?, ?, ?, 'pending', ?) RETURNING id",
                                    {player, key, sha, bytes, wallMs()})
                               .at(0)
                               .at(0));
            }
            t.commit();
            {
                std::lock_guard lock(queueMutex_);
                ++queuedCount_;
            }
            queueChanged_.notify_all();
            return Queued{id, true};
        } catch (const UniqueViolation&) {
            if (attempt > 0) throw; // the player's other copy went in meanwhile: read it again once
        }
    }
}

// The run's answer once it is played, here or on another instance; past the wait, 202 with the run's
// number: it is kept and its answer comes to a poll or to the run sent again.
Response Service::awaitVerdict(Call& call, std::int64_t id, bool first) {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(config_.verdictWaitSeconds));
    std::uint64_t seen, refusedBefore;
    {
        std::lock_guard lock(queueMutex_);
        seen = settledCount_;
        refusedBefore = unavailable_.count(id) ? unavailable_[id] : 0;
    }
    for (;;) {
        auto rows = call.db().query("SELECT state, status, answer FROM submissions WHERE id = ?", {id});
        call.lease.release();
        if (!rows.empty() && asText(rows[0][0]) == "done") {
            const int status = int(asInt(rows[0][1]));
            if (first || status != 200) return {status, asText(rows[0][2])};
            json out = json::parse(asText(rows[0][2]), nullptr, false);
            if (out.is_object()) out["duplicate"] = true;
            return reply(200, out);
        }
        std::unique_lock lock(queueMutex_);
        if (unavailable_.count(id) && unavailable_[id] > refusedBefore) {
            Response busy = error(503, "the verifier is unavailable; try again");
            busy.retryAfter = 5;
            return busy;
        }
        if (std::chrono::steady_clock::now() >= until || stopping_) {
            Response pending = reply(202, {{"status", "pending"}, {"submission", id}});
            pending.retryAfter = 2;
            return pending;
        }
        // Told at once of a run settled here; one settled elsewhere is read a few times a second.
        queueChanged_.wait_until(lock, std::min(until, std::chrono::steady_clock::now() + kQueuePoll),
                                 [&] { return settledCount_ != seen || stopping_; });
        seen = settledCount_;
    }
}

// GET /v1/submissions/{id}: where one of the player's own runs stands, and its answer once it has one.
Response Service::submission(Call& call, const std::string& which) {
    auto player = authenticate(call);
    if (!player) return error(401, "sign in first");
    if (which.empty() || which.size() > 18 || !std::all_of(which.begin(), which.end(), ::isdigit))
        return error(404, "no such submission");
    auto rows =
        call.db().query("SELECT state, status, answer FROM submissions WHERE id = ? AND player_id = ?",
                        {std::stoll(which), *player});
    if (rows.empty()) return error(404, "no such submission");
    json out{{"submission", std::stoll(which)}, {"state", asText(rows[0][0])}};
    if (asText(rows[0][0]) == "done") {
        out["status"] = asInt(rows[0][1]);
        out["answer"] = json::parse(asText(rows[0][2]), nullptr, false);
    }
    return reply(200, out);
}

// A run waiting, or one whose instance stopped renewing its lease (counted: a run that takes its
// instance down each time is not tried for ever). Players are served in turn: first the oldest run of
// a player with the fewest older runs waiting or playing, so one player's flood delays another's run
// by at most a run per verifier. On PostgreSQL a run another taker is claiming is passed over, not
// waited for.
std::optional<Service::Claim> Service::claim(Db& db) {
    const std::int64_t now = wallMs();
    const std::string skip = db.dialect() == Dialect::Postgres ? " FOR UPDATE SKIP LOCKED" : "";
    auto rows =
        db.query("UPDATE submissions SET state = 'playing', owner = ?, lease_until = ?, "
                 "attempts = attempts + CASE WHEN state = 'playing' THEN 1 ELSE 0 END "
                 "WHERE id = (SELECT id FROM submissions s WHERE state <> 'done' AND (state = 'pending' "
                 "OR lease_until < ?) ORDER BY (SELECT COUNT(*) FROM submissions o WHERE o.state <> "
                 "'done' AND o.player_id = s.player_id AND o.id < s.id), id LIMIT 1" +
                     skip + ") RETURNING id, player_id, run_key, replay_sha, bytes, attempts",
                 {instance_, now + std::int64_t(config_.leaseSeconds * 1000), now});
    if (rows.empty()) return std::nullopt;
    const Row& r = rows[0];
    auto bytes =
        fromBase64(std::holds_alternative<std::string>(r[4]) ? asText(r[4]) : std::string(), 1 << 30);
    return Claim{asInt(r[0]), asInt(r[1]), asText(r[2]), asText(r[3]), bytes.value_or(""), asInt(r[5])};
}

// One of this instance's takers: claims a run, plays it, keeps its answer, and says so to the waiters.
void Service::takeRuns() {
    auto pause = [this](std::chrono::milliseconds d) {
        std::unique_lock lock(queueMutex_);
        return !queueChanged_.wait_for(lock, d, [&] { return stopping_; });
    };
    std::uint64_t queued = 0;
    for (;;) {
        {
            std::lock_guard lock(queueMutex_);
            if (stopping_) return;
            queued = queuedCount_;
        }
        std::optional<Claim> c;
        try {
            Lease lease(*this);
            try {
                c = claim(lease.db());
            } catch (const DbError&) {
                lease.discard();
                throw;
            }
        } catch (const std::exception& e) {
            note(std::string("verification queue: ") + e.what());
            if (!pause(std::chrono::seconds(1))) return;
            continue;
        }
        if (!c) {
            std::unique_lock lock(queueMutex_);
            queueChanged_.wait_for(lock, kQueuePoll, [&] { return stopping_ || queuedCount_ != queued; });
            continue;
        }
        Verdict v = c->attempts > kMostTakeovers
                        ? Verdict{Verdict::Kind::Refused, "its verification stopped again and again", {}}
                        : verifier_.verifyFor(c->bytes, "p" + std::to_string(c->player));
        bool unavailable = v.kind == Verdict::Kind::Overloaded;
        try {
            Lease lease(*this);
            try {
                if (unavailable) // back in the queue, for this instance or another one whose verifier works
                    lease.db().exec("UPDATE submissions SET state = 'pending', owner = NULL, lease_until = 0 "
                                    "WHERE id = ? AND owner = ? AND state = 'playing'",
                                    {c->id, instance_});
                else
                    finish(lease.db(), *c, v);
            } catch (const DbError&) {
                lease.discard();
                throw;
            }
        } catch (const std::exception& e) {
            // Its lease runs out and it is played again, here or elsewhere.
            note(std::string("verification queue: a verdict was not kept: ") + e.what());
        }
        {
            std::lock_guard lock(queueMutex_);
            ++settledCount_;
            if (unavailable) {
                if (unavailable_.size() > 10000) unavailable_.clear();
                ++unavailable_[c->id];
            } else {
                unavailable_.erase(c->id);
            }
        }
        queueChanged_.notify_all();
        if (unavailable && !pause(std::chrono::milliseconds(500))) return;
    }
}

// The runs this instance plays keep their leases while it lives.
void Service::keepLeases() {
    const auto every = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double>(config_.leaseSeconds / 3));
    std::unique_lock lock(queueMutex_);
    while (!queueChanged_.wait_for(lock, every, [&] { return stopping_; })) {
        lock.unlock();
        try {
            Lease lease(*this);
            try {
                lease.db().exec(
                    "UPDATE submissions SET lease_until = ? WHERE state <> 'done' AND owner = ? AND "
                    "state = 'playing'",
                    {wallMs() + std::int64_t(config_.leaseSeconds * 1000), instance_});
            } catch (const DbError&) {
                lease.discard();
                throw;
            }
        } catch (const std::exception& e) {
            note(std::string("verification queue: leases not renewed: ") + e.what());
        }
        lock.lock();
    }
}

// The verdict and everything it changes, in one transaction with the run's answer; nothing when the
// run is no longer this instance's (its lease ran out and another took it over).
void Service::finish(Db& d, const Claim& c, const Verdict& v) {
    const std::int64_t player = c.player;
    Transaction t(d);
    if (d.dialect() == Dialect::Postgres) {
        // One submission of a player at a time, and one of a run at a time.
        d.query("SELECT id FROM players WHERE id = ? FOR UPDATE", {player});
        d.query("SELECT pg_advisory_xact_lock(hashtext(?))", {c.key});
    }
    if (d.query(
             "UPDATE submissions SET state = 'done', owner = NULL, bytes = NULL WHERE id = ? AND owner = ? "
             "AND state = 'playing' RETURNING id",
             {c.id, instance_})
            .empty())
        return;
    auto answer = [&](const Response& r) {
        d.exec("UPDATE submissions SET status = ?, answer = ? WHERE id = ?",
               {std::int64_t(r.status), r.body, c.id});
        t.commit();
    };
    auto refuse = [&](int status, const std::string& why, const char* kind) {
        d.exec("INSERT INTO rejections (player_id, reason, created_at) VALUES (?, ?, ?)",
               {player, why, now()});
        answer(error(status, why));
        count(verdicts_, kind);
        note("refused replay from player " + std::to_string(player) + ": " + why);
    };
    if (v.kind == Verdict::Kind::Refused) return refuse(422, "replay refused: " + v.reason, "refused");
    if (v.kind == Verdict::Kind::Mismatch)
        return refuse(422, "replay does not reproduce: " + v.reason, "mismatch");
    const RunOutcome& o = v.outcome;
    if (!o.won) return refuse(422, "the replay does not win its level", "not_won");
    if (o.level < 1 || o.level > config_.rules.levelCount()) return refuse(422, "no such level", "no_level");
    // A copy sent at the same time may have been ranked while this one was played.
    if (auto first = firstAnswer(d, player, c.key, c.sha)) return answer(*first);
    if (takenFromAnother(d, player, c.key, c.sha, o.autopilot)) return refuse(409, kTaken, "taken");
    auto id = d.query("INSERT INTO runs (player_id, level, vehicle, time_ms, distance_m, left_road, run_key, "
                      "replay_sha, autopilot, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id",
                      {player, std::int64_t(o.level), std::int64_t(o.vehicle), o.timeMs, o.distanceM,
                       std::int64_t(o.leftRoad ? 1 : 0), c.key, c.sha + "/" + std::to_string(player),
                       std::int64_t(o.autopilot ? 1 : 0), now()});
    bool newBest = false, anyBest = false;
    for (const std::string& period : periodsAt(now(), config_.rules.simulation)) {
        bool better = offerScore(d, o.level, period, player, o.timeMs);
        newBest = newBest || (better && period == allTime());
        anyBest = anyBest || better;
        if (better && o.level <= config_.rules.lastLevel()) {
            auto sum = d.query("SELECT COUNT(*), COALESCE(SUM(score), 0) FROM best WHERE player_id = ? AND "
                               "period = ? AND board BETWEEN 1 AND ?",
                               {player, period, std::int64_t(config_.rules.lastLevel())});
            offerScore(d, kTotalBoard, period, player, totalScore(asInt(sum[0][0]), asInt(sum[0][1])));
        }
    }
    if (anyBest) keepReplay(d, player, c.bytes);
    auto unlocked = updateAchievements(d, player, config_.rules, now());
    // The standing as this run left it, in the same transaction: the answer every copy gets.
    json out{{"status", "accepted"},
             {"level", o.level},
             {"time_ms", o.timeMs},
             {"new_best", newBest},
             {"rank", rankOf(d, o.level, allTime(), player).value_or(0)},
             {"of", boardMeta(d, o.level, allTime()).players},
             {"unlocked", unlocked}};
    d.exec("UPDATE runs SET verdict = ? WHERE id = ?", {out.dump(), asInt(id.at(0).at(0))});
    answer(reply(200, out));
    count(verdicts_, "accepted");
}

// GET /v1/runs/{id}: a run's replay file as it was verified (kept for every run that set a best), for
// anyone to race its ghost.
Response Service::run(Call& call, const std::string& which) {
    if (which.empty() || which.size() > 18 || !std::all_of(which.begin(), which.end(), ::isdigit))
        return error(404, "no such run");
    const std::int64_t id = std::stoll(which);
    auto kept = keptReplay(call.db(), id);
    if (!kept) return error(404, "no replay is kept for that run");
    return reply(200, {{"run", id},
                       {"level", kept->level},
                       {"player", kept->player},
                       {"time_ms", kept->timeMs},
                       {"replay", toBase64(kept->bytes)}});
}

std::optional<Service::CachedTop> Service::cachedTop(int board, const std::string& period) {
    std::lock_guard lock(topMutex_);
    auto it = topCache_.find(std::to_string(board) + "/" + period);
    if (it == topCache_.end()) return std::nullopt;
    return it->second;
}

void Service::keepTop(int board, const std::string& period, CachedTop top) {
    std::lock_guard lock(topMutex_);
    if (topCache_.size() > 4096) topCache_.clear(); // old days' and weeks' boards
    topCache_[std::to_string(board) + "/" + period] = std::move(top);
}

// GET /v1/boards/{board}[/rank|/around]: the whole board (size, top 100, and with a player the rows
// around and the rank), or only the rank, or only the rows around.
Response Service::board(Call& call, const std::string& path) {
    std::string which = path, view;
    if (auto slash = path.find('/'); slash != std::string::npos) {
        which = path.substr(0, slash);
        view = path.substr(slash + 1);
        if (view != "rank" && view != "around") return error(404, "no such resource");
    }
    int b = -1;
    if (which == "total")
        b = kTotalBoard;
    else if (!which.empty() && which.size() <= 2 && std::all_of(which.begin(), which.end(), ::isdigit))
        b = std::stoi(which);
    if (b < 0 || b > config_.rules.levelCount() || (b == kTotalBoard && which != "total"))
        return error(404, "no such board");
    std::string periodName = "all";
    std::optional<std::int64_t> player;
    // An earlier simulation version's boards, kept as they were when it ended.
    int simulation = config_.rules.simulation;
    for (auto& [k, v] : call.req.query) {
        if (k == "period")
            periodName = v;
        else if (k == "simulation") {
            if (v.empty() || v.size() > 3 || !std::all_of(v.begin(), v.end(), ::isdigit) ||
                std::stoi(v) < 1 || std::stoi(v) > config_.rules.simulation)
                throw BadRequest{"'simulation' is a version of the game's physics, " +
                                 std::to_string(config_.rules.simulation) + " or earlier"};
            simulation = std::stoi(v);
        } else if (k == "player") {
            if (v.empty() || v.size() > 18 || !std::all_of(v.begin(), v.end(), ::isdigit))
                throw BadRequest{"'player' is a player number"};
            player = std::stoll(v);
        } else
            throw BadRequest{"unknown parameter"};
    }
    std::string period = periodKey(periodName, now(), simulation);
    if (period.empty()) throw BadRequest{"'period' is all, today, week or season"};
    if (!player && !call.req.token.empty()) player = authenticate(call);
    if (!view.empty() && !player) {
        if (!call.req.token.empty()) return error(401, "sign in first");
        throw BadRequest{"name a 'player' or sign in"};
    }
    // On the replica while it answers, else on the primary; a replica failing mid-read is read again there.
    if (auto replica = takeReplica()) {
        try {
            Response r = boardView(*replica, b, which, periodName, period, player, view);
            std::lock_guard lock(replicaMutex_);
            replicas_.push_back(std::move(replica));
            count(boardReads_, "replica");
            return r;
        } catch (const DbError& e) {
            replicaFailed(e.what());
        }
    }
    count(boardReads_, "primary");
    return boardView(call.db(), b, which, periodName, period, player, view);
}

Response Service::boardView(Db& db, int b, const std::string& which, const std::string& periodName,
                            const std::string& period, std::optional<std::int64_t> player,
                            const std::string& view) {
    // One statement: the board's size, the player's row and the rows around it, and the top 100 only
    // when the one kept here is not of the board's top version (read with it, so never kept stale).
    std::optional<CachedTop> kept;
    std::optional<std::int64_t> knownTop;
    if (view.empty()) {
        kept = cachedTop(b, period);
        knownTop = kept ? kept->version : -1;
    }
    BoardRead read = readBoard(db, b, period, player, view == "rank" ? 0 : 5, knownTop);
    json out{{"board", which}, {"period", periodName}, {"of", read.meta.players}};
    if (player) {
        if (read.self) {
            out["rank"] = read.self->rank;
            if (view == "rank") {
                json row = rankedJson({*read.self}, b)[0];
                out["time_ms"] = row["time_ms"];
                if (b == kTotalBoard) out["levels"] = row["levels"];
            } else {
                out["around"] = rankedJson(read.around, b);
            }
        } else if (view != "rank") {
            out["around"] = json::array();
        }
    }
    if (!view.empty()) return reply(200, out);
    if (read.top) {
        kept = CachedTop{read.meta.topVersion, rankedJson(*read.top, b).dump()};
        keepTop(b, period, *kept);
    }
    // The top goes in as kept text; the rest is small.
    std::string body = out.dump();
    body.pop_back();
    body += ",\"top\":" + kept->json + "}";
    return {200, std::move(body)};
}

std::unique_ptr<Db> Service::takeReplica() {
    if (!config_.openReplica) return nullptr;
    {
        std::lock_guard lock(replicaMutex_);
        if (!replicas_.empty()) {
            auto db = std::move(replicas_.back());
            replicas_.pop_back();
            return db;
        }
        if (std::chrono::steady_clock::now() < replicaRetry_) return nullptr;
        // One caller tries at a time; the rest read the primary meanwhile.
        replicaRetry_ = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    }
    try {
        auto db = config_.openReplica();
        std::lock_guard lock(replicaMutex_);
        if (!replicaUp_) note("board reads on the replica");
        replicaUp_ = true;
        replicaRetry_ = {};
        return db;
    } catch (const DbError& e) {
        replicaFailed(e.what());
        return nullptr;
    }
}

// Its other connections are most likely as dead: all are dropped, and it is tried again in a second.
void Service::replicaFailed(const std::string& why) {
    std::lock_guard lock(replicaMutex_);
    if (replicaUp_ || replicaRetry_ == std::chrono::steady_clock::time_point{})
        note("the replica cannot be read, board reads go to the primary: " + why);
    replicaUp_ = false;
    replicas_.clear();
    replicaRetry_ = std::chrono::steady_clock::now() + std::chrono::seconds(1);
}

void Service::count(std::map<std::string, std::uint64_t>& counter, const std::string& key) {
    std::lock_guard lock(statsMutex_);
    ++counter[key];
}

ServiceStats Service::stats() {
    ServiceStats out;
    {
        std::lock_guard lock(poolMutex_);
        out.poolIdle = pool_.size();
        out.poolInUse = inUse_;
    }
    {
        std::lock_guard lock(replicaMutex_);
        out.replicaIdle = replicas_.size();
        out.replicaUp = replicaUp_;
    }
    {
        Lease lease(*this);
        try {
            auto q =
                lease.db().query("SELECT COUNT(*), MIN(created_at) FROM submissions WHERE state <> 'done'");
            out.queueOpen = asInt(q[0][0]);
            if (auto oldest = optInt({Row{q[0][1]}}))
                out.queueOldestSeconds = std::max<double>(0, double(wallMs() - *oldest) / 1000);
        } catch (const std::exception&) {
            lease.discard(); // the figures go without the queue's
        }
    }
    std::lock_guard lock(statsMutex_);
    out.boardReads = boardReads_;
    out.verdicts = verdicts_;
    return out;
}

bool Service::ready() {
    Lease lease(*this);
    try {
        lease.db().query("SELECT 1");
        return true;
    } catch (const std::exception&) {
        lease.discard();
        return false;
    }
}

Response Service::achievements(Call& call) {
    auto player = authenticate(call);
    if (!player) return error(401, "sign in first");
    json list = json::array();
    for (const AchievementState& a : achievementsOf(call.db(), *player, config_.rules))
        list.push_back({{"code", a.def.code},
                        {"title", a.def.title},
                        {"text", a.def.text},
                        {"progress", a.progress},
                        {"target", a.def.target},
                        {"unlocked", a.unlocked}});
    return reply(200, {{"achievements", list}});
}

Response Service::event(Call& call) {
    auto player = authenticate(call);
    if (!player) return error(401, "sign in first");
    json j = strictObject(call.req.body,
                          {{"kind", json::value_t::string}, {"amount", json::value_t::number_integer}});
    std::string kind = j["kind"];
    std::int64_t amount = j["amount"].get<std::int64_t>();
    // What a client may claim in one report, and in one day.
    struct Limit {
        const char* kind;
        std::int64_t perReport, perDay;
        bool highest; // a level (vehicles owned), not an amount to add
    };
    const std::int64_t vehicles = config_.rules.vehicles;
    const Limit limits[] = {{"free_drive_seconds", 3600, 86400, false},
                            {"free_drive_metres", 200000, 2000000, false},
                            {"vehicles_owned", vehicles, vehicles, true}};
    const Limit* limit = nullptr;
    for (const Limit& l : limits)
        if (kind == l.kind) limit = &l;
    if (!limit) return error(400, "unknown event kind");
    if (amount < 1 || amount > limit->perReport) return error(400, "amount out of range");
    Db& db = call.db();
    Transaction t(db);
    std::int64_t day = limit->highest ? 0 : now() / 86400;
    auto old = optInt(db.query("SELECT total FROM event_days WHERE player_id = ? AND kind = ? AND day = ?",
                               {*player, kind, day}));
    std::int64_t total = limit->highest ? std::max(old.value_or(0), amount)
                                        : std::min(limit->perDay, old.value_or(0) + amount);
    if (old)
        db.exec("UPDATE event_days SET total = ? WHERE player_id = ? AND kind = ? AND day = ?",
                {total, *player, kind, day});
    else
        db.exec("INSERT INTO event_days (player_id, kind, day, total) VALUES (?, ?, ?, ?)",
                {*player, kind, day, total});
    auto unlocked = updateAchievements(db, *player, config_.rules, now());
    t.commit();
    return reply(200, {{"unlocked", unlocked}});
}

} // namespace svc
