#include "online/OnlineClient.h"

#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "progress/Keys.h"
#include "service/Base64.h"
#include "service/Tokens.h"

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sodium.h>

using json = nlohmann::json;
using online::kUnreachable;

namespace {

svc::Request request(std::string method, std::string path, std::string body = {}, std::string token = {}) {
    svc::Request r;
    r.method = std::move(method);
    r.path = std::move(path);
    r.body = std::move(body);
    r.token = std::move(token);
    r.peer = "game";
    return r;
}

// Does not throw: a broken body, or JSON that is not an object, becomes an empty object, so
// callers can look for keys straight away.
json parsed(const svc::Response& r) {
    json j = json::parse(r.body, nullptr, false);
    return j.is_object() ? j : json::object();
}

// Gives the service's own error text with a capital first letter, so "name taken" becomes "Name
// taken", or an empty text if the body has none.
std::string errorOf(const svc::Response& r) {
    json j = parsed(r);
    std::string e = j.contains("error") && j["error"].is_string() ? j["error"].get<std::string>() : "";
    if (!e.empty()) e[0] = char(std::toupper(static_cast<unsigned char>(e[0])));
    return e;
}

// Worth sending again later: no answer, or the service is busy or failing.
bool retryable(int status) {
    // A 429 or 503 is worth another try, while a 400 or 404 is final.
    return status == kUnreachable || status == 408 || status == 429 || status >= 500;
}

// A value of the wrong type counts as missing: a level sent as text gives the fallback, and no
// exception leaves the answer.
template <class T> T field(const json& j, const char* key, T otherwise) {
    if (!j.contains(key)) return otherwise;
    try {
        return j[key].get<T>();
    } catch (const json::exception&) {
        return otherwise;
    }
}

std::vector<OnlineClient::Row> rows(const json& list) {
    std::vector<OnlineClient::Row> out;
    if (!list.is_array()) return out;
    for (const json& r : list) {
        if (!r.is_object()) continue;
        OnlineClient::Row row;
        row.rank = field(r, "rank", 0);
        row.player = field<std::int64_t>(r, "player", 0);
        row.name = field<std::string>(r, "name", "");
        row.timeMs = field<std::int64_t>(r, "time_ms", 0);
        row.levels = field(r, "levels", 0);
        row.run = field<std::int64_t>(r, "run", 0);
        out.push_back(std::move(row));
    }
    return out;
}

} // namespace

OnlineClient::OnlineClient() = default;

OnlineClient::~OnlineClient() {
    // The thread has to be joined before the members it uses are gone, and destroying a joinable
    // std::thread would end the program.
    stop();
}

OnlineClient& OnlineClient::install(eng::Engine& engine, std::string server,
                                    std::function<std::unique_ptr<online::Transport>()> local) {
    auto& o = engine.persistentScene().createObject("OnlineClient");
    auto& c = o.addComponent<OnlineClient>();
    c.local_ = std::move(local);
    c.server_ = std::move(server);
    // makeTransport reads local_ and server_, so both are set before it, and the thread starts
    // after it because run uses the transport.
    c.transport_ = c.makeTransport();
    c.thread_ = std::thread([&c] { c.run(); });
    if (sodium_init() < 0) engine.log().write("Online: the crypto library did not start");
    return c;
}

OnlineClient* OnlineClient::find(eng::Runtime& runtime) {
    return runtime.first<OnlineClient>();
}

std::unique_ptr<online::Transport> OnlineClient::makeTransport() const {
    // An empty server name stands for the service on this device. Without a factory for that the
    // result is null, which run answers for itself.
    if (server_.empty()) return local_ ? local_() : nullptr;
    return online::httpTransport(server_);
}

// ---- the client's thread -------------------------------------------------------------------------

void OnlineClient::post(Job job) {
    std::lock_guard lock(mutex_);
    // The job is dropped without a word when the thread is stopping or was not started; its answer
    // then does not come.
    if (stopping_ || !thread_.joinable()) return;
    jobs_.push_back(std::move(job));
    wake_.notify_one();
}

void OnlineClient::run() {
    // Lets a posted answer find out later whether this component still exists.
    eng::Ref<OnlineClient> self(this);
    eng::MainThreadQueue& main = runtime().mainThread();
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (stopping_) break;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // Swapped between two jobs, because a call that is running holds a plain pointer to the
        // old transport.
        if (nextTransport_) transport_ = std::move(nextTransport_);
        working_ = true;
        online::Transport* t = transport_.get();
        // The call runs without the lock, so the game can go on queueing jobs. working_ stays set
        // meanwhile, which tells busy and stop about it.
        lock.unlock();
        std::function<void()> answer;
        if (t) {
            answer = job(*t);
        } else {
            // No way to any service (none on this device was given): every call is unanswered.
            struct None final : online::Transport {
                svc::Response send(const svc::Request&) override { return {kUnreachable, "{}"}; }
                bool remote() const override { return false; }
            } none;
            answer = job(none);
        }
        lock.lock();
        working_ = false;
        // An answer that arrives once stopping has begun is thrown away.
        if (stopping_) break;
        if (answer) {
            // Keeps busy true in the gap between the end of the job and the main thread's turn.
            ++inFlight_;
            main.post([self, answer = std::move(answer), this] {
                // Tested before any member is touched, since the component may have been destroyed
                // while the answer was queued.
                if (!self) return;
                {
                    std::lock_guard l(mutex_);
                    --inFlight_;
                }
                answer();
            });
        }
        idle_.notify_all();
    }
    idle_.notify_all();
}

void OnlineClient::stop() {
    {
        std::lock_guard lock(mutex_);
        // onQuit, onDestroy and the destructor all come through here; once the thread has been
        // joined, later calls end at this line.
        if (!thread_.joinable()) return;
        stopping_ = true;
        jobs_.clear();
        wake_.notify_all();
        // Asks the transport to give up the running call, which the join below would otherwise
        // have to wait for.
        if (working_ && transport_) transport_->cancel();
    }
    // Done outside the lock: run needs the mutex to leave its loop, so joining while holding it
    // would hang.
    thread_.join();
}

bool OnlineClient::busy() const {
    std::lock_guard lock(mutex_);
    return !jobs_.empty() || working_ || inFlight_ > 0;
}

void OnlineClient::onQuit() {
    // Queued submissions are already in the store; a call under way is given up.
    stop();
}

void OnlineClient::onDestroy() {
    stop();
}

// ---- signing in ----------------------------------------------------------------------------------

void OnlineClient::setState(State s, std::string message) {
    // Compared before the new values are stored, so the listener hears only of real changes.
    bool changed = s != state_ || message != message_;
    state_ = s;
    message_ = std::move(message);
    // A retry already set keeps its time, so repeated failures do not push it back.
    if (s == State::Unreachable && retryAt_ < 0) retryAt_ = time().unscaledTime + kRetrySeconds;
    if (changed && onStateChanged) onStateChanged();
}

void OnlineClient::setServer(std::string url) {
    if (url == server_) return;
    server_ = std::move(url);
    ++generation_;
    token_.clear();
    // The answer that would have cleared this flag is now ignored for its old generation; left
    // set, it would block all further submissions.
    sending_ = false;
    retryAt_ = -1;
    {
        std::lock_guard lock(mutex_);
        // Only handed over here, as the worker may be in the middle of a call; it takes the new
        // one before its next job.
        nextTransport_ = makeTransport();
    }
    log().write(server_.empty() ? "Online: using the games service on this device"
                                : "Online: using the server " + server_);
    // signIn returns at once while signing in or signed in, so the state has to go back first.
    setState(State::SignedOut);
    signIn();
}

// One account per service address, so a run against another server leaves this device's account (and
// every other) as it was. Stores from before kept a single one, for the address OnlineTokenFor names.
std::string OnlineClient::accountKey(std::string_view key) const {
    return keys::forServer(key, server_);
}

std::string OnlineClient::keptToken() const {
    auto& prefs = const_cast<OnlineClient*>(this)->engine().prefs();
    const std::string key = accountKey(keys::OnlineToken);
    if (prefs.hasKey(key)) return prefs.getString(key);
    return prefs.getString(keys::OnlineTokenFor) == server_ ? prefs.getString(keys::OnlineToken)
                                                            : std::string();
}

void OnlineClient::forgetToken() {
    auto& prefs = engine().prefs();
    prefs.setString(accountKey(keys::OnlineToken), "");
    if (prefs.getString(keys::OnlineTokenFor) == server_) prefs.setString(keys::OnlineToken, "");
}

void OnlineClient::signIn() {
    if (state_ == State::SigningIn || state_ == State::SignedIn) return;
    auto& prefs = engine().prefs();
    std::string token = keptToken();
    // The name of this address's account; else one asked for here before the game stopped (it may be
    // made already: asked again with its key); else the one the player chose last (anywhere).
    std::string name = name_.empty() ? prefs.getString(accountKey(keys::OnlineName)) : name_;
    if (name.empty()) {
        std::string pending = prefs.getString(accountKey(keys::OnlineAccountKey));
        if (auto space = pending.find(' '); space != std::string::npos) name = pending.substr(space + 1);
    }
    if (name.empty()) name = prefs.getString(keys::OnlineName);
    if (token.empty()) {
        if (name.empty()) return setState(State::NeedName);
        return chooseName(name);
    }
    setState(State::SigningIn, message_);
    std::uint64_t gen = generation_;
    post([this, token, gen](online::Transport& t) -> std::function<void()> {
        svc::Response r = t.send(request("GET", "/v1/me", {}, token));
        return [this, r, token, gen] {
            if (gen != generation_) return;
            if (r.status == 200) {
                json j = parsed(r);
                return signedInWith(field<std::int64_t>(j, "player", 0), field<std::string>(j, "name", ""),
                                    token);
            }
            if (retryable(r.status))
                return setState(State::Unreachable, "The games service cannot be reached");
            // The token is no longer good there (revoked, or another database): a new account.
            log().write("Online: the kept sign-in was refused; signing in anew");
            forgetToken();
            engine().prefs().save();
            setState(State::SignedOut);
            signIn();
        };
    });
}

// The account is made with a key of the game's own, kept before the request goes: when the answer is
// lost, the same request again gets the same account instead of "that name is taken".
std::string OnlineClient::creationKey(const std::string& name) {
    auto& prefs = engine().prefs();
    std::string kept = prefs.getString(accountKey(keys::OnlineAccountKey));
    if (auto space = kept.find(' '); space != std::string::npos && kept.substr(space + 1) == name)
        return kept.substr(0, space);
    std::string key = svc::randomHex(32);
    prefs.setString(accountKey(keys::OnlineAccountKey), key + " " + name);
    prefs.save();
    return key;
}

void OnlineClient::chooseName(const std::string& name) {
    if (state_ == State::SigningIn || state_ == State::SignedIn) return;
    name_ = name;
    setState(State::SigningIn, message_);
    std::uint64_t gen = generation_;
    std::string body = json{{"name", name}, {"key", creationKey(name)}}.dump();
    post([this, body, gen](online::Transport& t) -> std::function<void()> {
        svc::Response r = t.send(request("POST", "/v1/accounts", body));
        return [this, r, gen] {
            if (gen != generation_) return;
            if (r.status == 201) {
                json j = parsed(r);
                return signedInWith(field<std::int64_t>(j, "player", 0), field<std::string>(j, "name", ""),
                                    field<std::string>(j, "token", ""));
            }
            if (retryable(r.status))
                return setState(State::Unreachable, "The games service cannot be reached");
            // Refused: nothing was made with that key.
            engine().prefs().remove(accountKey(keys::OnlineAccountKey));
            name_.clear();
            std::string why = errorOf(r);
            setState(State::NeedName, why.empty() ? "That name cannot be used" : why);
        };
    });
}

void OnlineClient::signedInWith(std::int64_t player, std::string name, std::string token) {
    if (token.empty()) return setState(State::Unreachable, "The games service gave no sign-in");
    auto& prefs = engine().prefs();
    player_ = player;
    name_ = std::move(name);
    token_ = std::move(token);
    // The token is what the account is; it stays in this player's store and is sent to no one else.
    prefs.setString(accountKey(keys::OnlineToken), token_);
    prefs.setString(accountKey(keys::OnlineName), name_);
    prefs.setInt(accountKey(keys::OnlinePlayer), int(player_));
    prefs.setString(keys::OnlineName, name_);         // the name last chosen, offered at a new address
    prefs.remove(accountKey(keys::OnlineAccountKey)); // in the same save as the token it was for
    prefs.save();
    retryAt_ = -1;
    log().write("Online: signed in as " + name_ + (server_.empty() ? " on this device" : " at " + server_));
    setState(State::SignedIn);
    sendNext();
}

// ---- submissions ---------------------------------------------------------------------------------

int OnlineClient::waitingSubmissions() const {
    auto& prefs = const_cast<OnlineClient*>(this)->engine().prefs();
    int head = prefs.getInt(keys::SubmitHead), tail = prefs.getInt(keys::SubmitTail);
    int n = 0;
    // The queue runs from head up to but not including tail: with head 3 and tail 6, slots 3, 4
    // and 5 are looked at, and emptied ones are not counted.
    for (int i = head; i < tail; ++i)
        n += !prefs.getString(keys::family(keys::SubmitQueue, i)).empty();
    return n;
}

void OnlineClient::submit(const std::vector<std::uint8_t>& replay) {
    if (replay.empty()) return;
    auto& prefs = engine().prefs();
    int tail = prefs.getInt(keys::SubmitTail);
    prefs.setString(keys::family(keys::SubmitQueue, tail),
                    svc::toBase64({reinterpret_cast<const char*>(replay.data()), replay.size()}));
    prefs.setInt(keys::SubmitTail, tail + 1);
    prefs.save(); // kept before anything is sent: a quit or crash now loses nothing
    sendNext();
}

void OnlineClient::sendNext() {
    if (sending_ || state_ != State::SignedIn) return;
    auto& prefs = engine().prefs();
    int head = prefs.getInt(keys::SubmitHead), tail = prefs.getInt(keys::SubmitTail);
    // Rows an older version left behind, emptied but kept, go too.
    for (int i = head - 1; i >= 0 && prefs.hasKey(keys::family(keys::SubmitQueue, i)); --i)
        prefs.remove(keys::family(keys::SubmitQueue, i));
    while (head < tail && prefs.getString(keys::family(keys::SubmitQueue, head)).empty())
        prefs.remove(keys::family(keys::SubmitQueue, head++));
    if (head != prefs.getInt(keys::SubmitHead)) prefs.setInt(keys::SubmitHead, head);
    if (head >= tail) return;
    std::string body = json{{"replay", prefs.getString(keys::family(keys::SubmitQueue, head))}}.dump();
    sending_ = true;
    std::uint64_t gen = generation_;
    std::string token = token_;
    post([this, body = std::move(body), token, head, gen](online::Transport& t) -> std::function<void()> {
        svc::Response r = t.send(request("POST", "/v1/scores", body, token));
        return [this, r, head, gen] {
            if (gen != generation_) return;
            sending_ = false;
            Submitted s;
            s.status = r.status;
            if (r.status == 202) { // kept there and still being played: sent again soon, for its answer
                if (retryAt_ < 0) retryAt_ = time().unscaledTime + kPendingSeconds;
                log().write("Online: a submission waits for its verdict");
                return;
            }
            if (retryable(r.status)) {
                if (r.status == kUnreachable) {
                    setState(State::Unreachable, "The games service cannot be reached");
                } else if (retryAt_ < 0) {
                    retryAt_ = time().unscaledTime + kRetrySeconds;
                }
                log().write("Online: a submission waits to be sent (" + std::to_string(r.status) + ")");
                return;
            }
            if (r.status == 401) { // signed out there meanwhile: sign in again, the run still waits
                forgetToken();
                setState(State::SignedOut);
                return signIn();
            }
            auto& prefs = engine().prefs();
            // Answered: accepted (a copy the service already had gets the first one's answer), or
            // refused for good (sending it again would change nothing).
            prefs.remove(keys::family(keys::SubmitQueue, head));
            prefs.setInt(keys::SubmitHead, head + 1);
            prefs.save();
            json j = parsed(r);
            if (r.status == 200) {
                s.level = field(j, "level", 0);
                s.timeMs = field<std::int64_t>(j, "time_ms", 0);
                s.newBest = field(j, "new_best", false);
                s.rank = field<std::int64_t>(j, "rank", 0);
                s.of = field<std::int64_t>(j, "of", 0);
                if (j.contains("unlocked") && j["unlocked"].is_array())
                    for (auto& u : j["unlocked"])
                        if (u.is_string()) s.unlocked.push_back(u.get<std::string>());
                log().write("Online: level " + std::to_string(s.level) + " accepted in " +
                            std::to_string(s.timeMs) + " ms, rank " + std::to_string(s.rank) + " of " +
                            std::to_string(s.of));
            } else {
                s.detail = errorOf(r);
                log().write("Online: a submission was refused (" + std::to_string(r.status) +
                            "): " + s.detail);
            }
            if (onSubmitted) onSubmitted(s);
            sendNext();
        };
    });
}

// ---- reading -------------------------------------------------------------------------------------

void OnlineClient::fetchBoard(const std::string& board, const std::string& period,
                              std::function<void(Board)> done) {
    // Boards can be asked for without signing in; the request then carries an empty token.
    std::string token = state_ == State::SignedIn ? token_ : std::string();
    post([board, period, token, done = std::move(done)](online::Transport& t) -> std::function<void()> {
        svc::Request req = request("GET", "/v1/boards/" + board, {}, token);
        req.query["period"] = period;
        svc::Response r = t.send(req);
        Board b;
        b.status = r.status;
        b.board = board;
        b.period = period;
        if (r.status == 200) {
            json j = parsed(r);
            b.of = field<std::int64_t>(j, "of", 0);
            if (j.contains("rank")) b.rank = field<std::int64_t>(j, "rank", 0);
            if (j.contains("top")) b.top = rows(j["top"]);
            if (j.contains("around")) b.around = rows(j["around"]);
        }
        // done is called for a failed fetch too, with the status set and the lists empty.
        return [done, b = std::move(b)] { done(b); };
    });
}

// The copy kept in `cache` when there is one, else the service's (kept there for the next time). The
// bytes are the caller's to check before use, the cached ones as much as the downloaded.
void OnlineClient::fetchRun(std::int64_t run, std::filesystem::path cache,
                            std::function<void(RunFile)> done) {
    post([run, cache = std::move(cache),
          done = std::move(done)](online::Transport& t) -> std::function<void()> {
        RunFile f;
        std::error_code ec;
        if (!cache.empty() && std::filesystem::is_regular_file(cache, ec) &&
            std::filesystem::file_size(cache, ec) <= kMaxRunBytes) {
            std::ifstream in(cache, std::ios::binary);
            f.bytes.assign(std::istreambuf_iterator<char>(in), {});
            f.status = 200;
            f.cached = true;
            return [done, f = std::move(f)] { done(f); };
        }
        svc::Response r = t.send(request("GET", "/v1/runs/" + std::to_string(run), {}));
        f.status = r.status;
        if (r.status == 200) {
            json j = parsed(r);
            auto bytes = svc::fromBase64(field<std::string>(j, "replay", ""), kMaxRunBytes);
            if (!bytes) {
                f.status = 502; // an answer that is no replay file
            } else {
                f.bytes = std::move(*bytes);
                if (!cache.empty()) { // beside, then renamed: a crash leaves no half file
                    std::filesystem::create_directories(cache.parent_path(), ec);
                    auto part = cache;
                    part += ".part";
                    {
                        std::ofstream out(part, std::ios::binary | std::ios::trunc);
                        out.write(f.bytes.data(), std::streamsize(f.bytes.size()));
                    }
                    std::filesystem::rename(part, cache, ec);
                }
            }
        }
        return [done, f = std::move(f)] { done(f); };
    });
}

void OnlineClient::fetchAchievements(std::function<void(Achievements)> done) {
    // Answered within the call itself, so done can run before this method returns; the 401 stands
    // in for the service's own refusal.
    if (state_ != State::SignedIn) {
        Achievements a;
        a.status = 401;
        done(a);
        return;
    }
    std::string token = token_;
    post([token, done = std::move(done)](online::Transport& t) -> std::function<void()> {
        svc::Response r = t.send(request("GET", "/v1/achievements", {}, token));
        Achievements a;
        a.status = r.status;
        json j = parsed(r);
        if (r.status == 200 && j.contains("achievements") && j["achievements"].is_array())
            for (const json& e : j["achievements"]) {
                if (!e.is_object()) continue;
                Achievement x;
                x.code = field<std::string>(e, "code", "");
                x.title = field<std::string>(e, "title", "");
                x.text = field<std::string>(e, "text", "");
                x.progress = field<std::int64_t>(e, "progress", 0);
                // A target of 0 or less becomes 1, so progress divided by target has no zero
                // divisor.
                x.target = std::max<std::int64_t>(1, field<std::int64_t>(e, "target", 1));
                x.unlocked = field(e, "unlocked", false);
                a.list.push_back(std::move(x));
            }
        return [done, a = std::move(a)] { done(a); };
    });
}

// Unlike a submission, a report is not stored: one made while signed out is dropped, and one that
// fails is logged and not sent again.
void OnlineClient::report(const std::string& kind, std::int64_t amount) {
    if (state_ != State::SignedIn || amount <= 0) return;
    std::string token = token_;
    post([this, kind, amount, token](online::Transport& t) -> std::function<void()> {
        svc::Response r =
            t.send(request("POST", "/v1/events", json{{"kind", kind}, {"amount", amount}}.dump(), token));
        return [this, r, kind] {
            if (r.status != 200)
                log().write("Online: the " + kind + " report was not taken (" + std::to_string(r.status) +
                            ")");
        };
    });
}

void OnlineClient::onFrame() {
    // A negative retryAt_ means that no retry is planned.
    if (retryAt_ < 0 || time().unscaledTime < retryAt_) return;
    // Cleared before acting, because setState and the submission answer set a new time only when
    // none is pending.
    retryAt_ = -1;
    if (state_ == State::Unreachable || state_ == State::SignedOut) {
        // Assigned directly and not through setState, so the listener is not called for this
        // passing step.
        state_ = State::SignedOut;
        signIn();
    } else {
        // Matters when a submission met a busy service while signed in; in the remaining states
        // sendNext returns at once.
        sendNext();
    }
}
