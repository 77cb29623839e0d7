#include "server/VerifyPool.h"
#include "server/GameRules.h"

#include <algorithm>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace server {

using json = nlohmann::json;
using svc::Verdict;

namespace {

bool writeAll(int fd, const void* data, std::size_t size) {
    auto* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

// End of file before size bytes counts as failure just as an error does, so the caller never goes
// on with a partly filled buffer.
bool readAll(int fd, void* data, std::size_t size) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

const char* kindName(Verdict::Kind k) {
    switch (k) {
    case Verdict::Kind::Reproduced:
        return "reproduced";
    case Verdict::Kind::Mismatch:
        return "mismatch";
    case Verdict::Kind::Overloaded:
        return "overloaded";
    default:
        return "refused";
    }
}

} // namespace

std::string verdictToJson(const Verdict& v) {
    const auto& o = v.outcome;
    return json{{"kind", kindName(v.kind)},
                {"reason", v.reason},
                {"level", o.level},
                {"vehicle", o.vehicle},
                {"won", o.won},
                {"time_ms", o.timeMs},
                {"checkpoints", o.checkpoints},
                {"coins", o.coins},
                {"distance_m", o.distanceM},
                {"left_road", o.leftRoad},
                {"autopilot", o.autopilot}}
        .dump();
}

Verdict verdictFromJson(const std::string& line) {
    Verdict v;
    json j = json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        v.reason = "the verifier gave no answer";
        return v;
    }
    std::string kind = j.value("kind", "refused");
    v.kind = kind == "reproduced" ? Verdict::Kind::Reproduced
             : kind == "mismatch" ? Verdict::Kind::Mismatch
                                  : Verdict::Kind::Refused;
    v.reason = j.value("reason", "");
    v.outcome.level = j.value("level", 0);
    v.outcome.vehicle = j.value("vehicle", 0);
    v.outcome.won = j.value("won", false);
    v.outcome.timeMs = j.value("time_ms", std::int64_t(0));
    v.outcome.checkpoints = j.value("checkpoints", 0);
    v.outcome.coins = j.value("coins", 0);
    v.outcome.distanceM = j.value("distance_m", 0.0);
    v.outcome.leftRoad = j.value("left_road", true);
    v.outcome.autopilot = j.value("autopilot", false);
    return v;
}

struct VerifyPool::Ticket {
    Worker* worker = nullptr; // set when its turn comes
    std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
};

VerifyPool::QueueState VerifyPool::queueState() {
    std::lock_guard lock(mutex_);
    QueueState out;
    out.waiting = waiting_;
    for (const Worker& w : workers_)
        out.busy += w.busy ? 1 : 0;
    out.workers = int(workers_.size());
    auto now = std::chrono::steady_clock::now();
    for (auto& [who, queue] : queues_)
        if (!queue.empty())
            out.oldestSeconds = std::max(out.oldestSeconds,
                                         std::chrono::duration<double>(now - queue.front()->since).count());
    return out;
}

VerifyPool::VerifyPool(std::vector<std::string> command, int workers, double budgetSeconds, int maxWaiting,
                       int perSubmitter)
    : command_(std::move(command)), budget_(budgetSeconds), maxWaiting_(maxWaiting),
      perSubmitter_(std::max(1, perSubmitter)), workers_(std::size_t(std::max(1, workers))) {
    std::signal(SIGPIPE, SIG_IGN);
    for (Worker& w : workers_)
        if (!start(w))
            std::fprintf(stderr, "verify pool: a worker could not start; it is tried again when needed\n");
}

VerifyPool::~VerifyPool() {
    for (Worker& w : workers_)
        stop(w);
}

std::vector<pid_t> VerifyPool::workerPids() {
    std::lock_guard lock(mutex_);
    std::vector<pid_t> out;
    for (const Worker& w : workers_)
        out.push_back(w.pid > 0 ? w.pid : 0);
    return out;
}

// Both pipes or neither: a half-made worker leaves nothing open behind it.
bool VerifyPool::start(Worker& w) {
    stop(w);
    int toChild[2] = {-1, -1}, fromChild[2] = {-1, -1};
    if (pipe2(toChild, O_CLOEXEC) != 0) return false;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return false;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&fa, fromChild[1], 1);
    // Nothing else of this process (its clients' sockets above all) goes with the worker.
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    std::vector<char*> argv;
    for (auto& a : command_)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (rc != 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        return false;
    }
    w.pid = pid;
    w.in = toChild[1];
    w.out = fromChild[0];
    return true;
}

void VerifyPool::stop(Worker& w) {
    if (w.in >= 0) ::close(w.in);
    if (w.out >= 0) ::close(w.out);
    w.in = w.out = -1;
    if (w.pid > 0) {
        ::kill(w.pid, SIGKILL);
        while (::waitpid(w.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    w.pid = -1;
}

// Hands free workers to waiting tickets, one submitter at a time in turn. Under the lock.
void VerifyPool::dispatch() {
    for (Worker& w : workers_) {
        if (w.busy || turn_.empty()) continue;
        std::string who = turn_.front();
        turn_.pop_front();
        auto& queue = queues_[who];
        Ticket* t = queue.front();
        queue.pop_front();
        if (queue.empty())
            queues_.erase(who);
        else
            turn_.push_back(who);
        --waiting_;
        w.busy = true;
        t->worker = &w;
    }
    changed_.notify_all();
}

Verdict VerifyPool::verify(std::string_view replay) {
    return verifyFor(replay, {});
}

Verdict VerifyPool::verifyFor(std::string_view replay, const std::string& submitter) {
    Ticket ticket;
    {
        std::unique_lock lock(mutex_);
        // A full queue still takes the first run of a submitter with none waiting or playing (up to
        // twice its size), so others' floods cannot shut a newcomer out.
        const bool newcomer = inFlight_.find(submitter) == inFlight_.end();
        if (waiting_ >= (newcomer ? 2 * maxWaiting_ : maxWaiting_))
            return {Verdict::Kind::Overloaded, "verification queue full", {}};
        if (inFlight_[submitter] >= perSubmitter_)
            return {Verdict::Kind::Overloaded, "too many of this player's runs are being verified", {}};
        ++inFlight_[submitter];
        ++waiting_;
        auto& queue = queues_[submitter];
        if (queue.empty()) turn_.push_back(submitter);
        queue.push_back(&ticket);
        dispatch();
        changed_.wait(lock, [&] { return ticket.worker != nullptr; });
    }
    Worker& w = *ticket.worker;
    // The slot is this call's alone until it is handed back: no lock is needed to use its pipes.
    Verdict v;
    if (w.pid <= 0 && !start(w))
        v = {Verdict::Kind::Overloaded, "the verifier is unavailable", {}};
    else
        v = play(w, replay);
    std::lock_guard lock(mutex_);
    w.busy = false;
    if (--inFlight_[submitter] <= 0) inFlight_.erase(submitter);
    dispatch();
    return v;
}

// Plays one replay on `w`; a worker that fails in any way is stopped (and started again for the next).
Verdict VerifyPool::play(Worker& w, std::string_view replay) {
    auto fail = [&](const char* why, Verdict::Kind kind = Verdict::Kind::Refused) {
        stop(w);
        if (!start(w))
            std::fprintf(stderr, "verify pool: a worker could not start again; tried again when needed\n");
        return Verdict{kind, why, {}};
    };
    std::uint32_t size = std::uint32_t(replay.size());
    // A worker gone before the replay reached it is no fault of the replay's.
    if (!writeAll(w.in, &size, 4) || !writeAll(w.in, replay.data(), replay.size()))
        return fail("the verifier is unavailable", Verdict::Kind::Overloaded);
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(budget_);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return fail("the replay took longer than the time budget");
        pollfd p{w.out, POLLIN, 0};
        int n = ::poll(&p, 1, int(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("the verifier stopped");
        if (n == 0) continue;
        char buf[512];
        ssize_t got = ::read(w.out, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // The worker is gone. Killed from outside (an operator, the memory killer) it is no fault
            // of the replay's: that kill lands at any moment, also before the replay was read, while
            // the pipe still takes it.
            int status = 0;
            const pid_t pid = std::exchange(w.pid, -1);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
                return fail("the verifier is unavailable", Verdict::Kind::Overloaded);
            return fail("the replay stopped the verifier");
        }
        line.append(buf, std::size_t(got));
        if (auto nl = line.find('\n'); nl != std::string::npos) {
            // One answer per replay: anything after it means the worker is out of step.
            if (nl + 1 != line.size()) return fail("the verifier answered nonsense");
            return verdictFromJson(line.substr(0, nl));
        }
        if (line.size() > 65536) return fail("the verifier answered nonsense");
    }
}

std::string VerifyPool::identify(std::string_view replay) {
    return runKeyOf(replay);
}

int runVerifyWorker(Verdict (*verify)(std::string_view), void (*warm)()) {
    // Answers go out on a private copy of stdout; whatever the game prints goes to stderr.
    int answers = ::dup(1);
    ::dup2(2, 1);
    if (warm) {
        try {
            warm();
        } catch (const std::exception& e) { // the first replay will meet the same fault, and say so
            std::fprintf(stderr, "verify worker: warming up failed: %s\n", e.what());
        }
    }
    for (;;) {
        std::uint32_t size = 0;
        if (!readAll(0, &size, 4)) return 0;
        // More than 16 MiB is not taken as a length to allocate. Leaving closes the answer pipe,
        // which the pool sees as a stopped worker.
        if (size > 16u * 1024 * 1024) return 1;
        std::string bytes(size, '\0');
        if (!readAll(0, bytes.data(), size)) return 0;
        Verdict v;
        // A replay that throws is answered like any other, so the worker and all it has warmed up
        // stay for the next one.
        try {
            v = verify(bytes);
        } catch (const std::exception& e) {
            v = {Verdict::Kind::Refused, std::string("the replay could not be played: ") + e.what(), {}};
        }
        // The JSON dump escapes line breaks inside strings, so the first newline the pool reads is
        // the end of the verdict.
        std::string out = verdictToJson(v) + "\n";
        if (!writeAll(answers, out.data(), out.size())) return 0;
    }
}

} // namespace server
