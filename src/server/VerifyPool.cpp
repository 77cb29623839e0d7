/*
 * Hands replays to a fixed set of child processes over pipes and turns their answers into
 * verdicts. VerifyPool::verify claims an idle worker under the lock, then talks to it without the
 * lock: a 4-byte length and the replay go to its stdin, and one line of JSON comes back.
 * runVerifyWorker is the loop at the other end, and verdictToJson and verdictFromJson must agree
 * on the field names. A worker that dies, overruns the budget or answers out of form is killed
 * before another is started in its place.
 */
#include "server/VerifyPool.h"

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
    return json{{"kind", kindName(v.kind)},     {"reason", v.reason}, {"level", o.level},
                {"vehicle", o.vehicle},         {"won", o.won},       {"time_ms", o.timeMs},
                {"checkpoints", o.checkpoints}, {"coins", o.coins},   {"distance_m", o.distanceM},
                {"left_road", o.leftRoad}}
        .dump();
}

// The parser is told not to throw, so a broken line gives a verdict with a reason instead. Absent
// fields take the stricter reading: without a kind the run is refused, and without left_road it
// counts as having left the road.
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
    return v;
}

VerifyPool::VerifyPool(std::vector<std::string> command, int workers, double budgetSeconds, int maxWaiting)
    : command_(std::move(command)), budget_(budgetSeconds), maxWaiting_(maxWaiting),
      workers_(std::size_t(workers)) {
    // By default a write to a dead worker's pipe would end the whole server with SIGPIPE; ignored,
    // the write fails and verify can replace the worker.
    std::signal(SIGPIPE, SIG_IGN);
    for (Worker& w : workers_)
        start(w);
}

VerifyPool::~VerifyPool() {
    for (Worker& w : workers_)
        stop(w);
}

// O_CLOEXEC keeps these pipe ends out of the other workers, where a stray copy of a write end
// would stop this worker's stdin from ever reaching end of file. The dup2 copies on 0 and 1 do not
// carry the flag, so they survive the exec. The parent then closes the child's ends, so that a
// worker's death shows up as end of file on fromChild[0].
void VerifyPool::start(Worker& w) {
    int toChild[2], fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make pipes for a verify worker");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&fa, fromChild[1], 1);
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
        throw std::runtime_error("cannot start a verify worker");
    }
    w = Worker{pid, toChild[1], fromChild[0], false};
}

// The pid doubles as the mark of a live worker, so stopping one twice does nothing. waitpid
// collects the killed child, which would otherwise stay behind as a zombie.
void VerifyPool::stop(Worker& w) {
    if (w.pid <= 0) return;
    ::close(w.in);
    ::close(w.out);
    ::kill(w.pid, SIGKILL);
    ::waitpid(w.pid, nullptr, 0);
    w.pid = -1;
}

Verdict VerifyPool::verify(std::string_view replay) {
    Worker* w = nullptr;
    {
        std::unique_lock lock(mutex_);
        // waiting_ counts callers without a worker, not replays being played. With 2 workers and
        // maxWaiting_ 64, 2 replays play and 64 wait, and the next caller is turned away at once.
        if (waiting_ >= maxWaiting_) return {Verdict::Kind::Overloaded, "verification queue full", {}};
        ++waiting_;
        freed_.wait(lock, [&] {
            for (Worker& x : workers_)
                if (!x.busy) return true;
            return false;
        });
        --waiting_;
        for (Worker& x : workers_)
            if (!x.busy) {
                w = &x;
                break;
            }
        // Claimed under the lock; from here until finish clears the flag, this thread alone uses
        // the worker's pipes.
        w->busy = true;
    }
    // Each path after the claim must leave through finish, or the worker stays busy for good. A
    // restart is asked for when the pipes may still hold half a message or a late answer, which
    // the next replay would take for its own.
    auto finish = [&](Verdict v, bool restart) {
        std::lock_guard lock(mutex_);
        if (restart) {
            stop(*w);
            try {
                start(*w);
            } catch (...) {
            }
        }
        w->busy = false;
        freed_.notify_one();
        return v;
    };

    std::uint32_t size = std::uint32_t(replay.size());
    if (!writeAll(w->in, &size, 4) || !writeAll(w->in, replay.data(), replay.size()))
        return finish({Verdict::Kind::Refused, "the verifier stopped", {}}, true);
    std::string line;
    // One deadline covers the whole answer, so interrupted polls and partial reads do not extend
    // the budget.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(budget_);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return finish({Verdict::Kind::Refused, "the replay took longer than the time budget", {}}, true);
        pollfd p{w->out, POLLIN, 0};
        int n = ::poll(&p, 1, int(left.count()));
        if (n < 0 && errno == EINTR) continue;
        // A timeout goes back to the top, where the spent deadline ends the attempt.
        if (n <= 0) continue;
        char buf[512];
        ssize_t got = ::read(w->out, buf, sizeof buf);
        if (got <= 0) return finish({Verdict::Kind::Refused, "the replay stopped the verifier", {}}, true);
        line.append(buf, std::size_t(got));
        if (auto nl = line.find('\n'); nl != std::string::npos)
            return finish(verdictFromJson(line.substr(0, nl)), false);
        if (line.size() > 65536)
            return finish({Verdict::Kind::Refused, "the verifier answered nonsense", {}}, true);
    }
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
