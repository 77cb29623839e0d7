#include "replay/ReplayLibrary.h"
#include "platform/engine/Engine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;
using namespace replay;

namespace {

// A folder or a damaged entry where a replay should be is passed over, never thrown on this thread.
std::optional<std::vector<std::uint8_t>> readKept(const fs::path& path) {
    FileRead r = replay::readFile(path);
    if (!r.error.empty()) return std::nullopt;
    return std::move(r.bytes);
}

// Written beside and renamed, so a crash leaves the old file or the new one, never half of one.
bool writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    // The suffix goes after the whole name, as in best-L03.orr.part, so the pruning in write(),
    // which looks for the extension .orr, passes over an unfinished file.
    fs::path part = path;
    part += ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) {
            std::error_code ec;
            fs::remove(part, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(part, path, ec);
    return !ec;
}

} // namespace

// thread_ is declared last in the class, so the mutex, queue and flags that run() uses are built
// before it starts.
ReplayLibrary::ReplayLibrary() : thread_([this] { run(); }) {}

ReplayLibrary::~ReplayLibrary() {
    stop();
}

ReplayLibrary& ReplayLibrary::install(eng::Engine& engine, fs::path directory) {
    auto& o = engine.persistentScene().createObject("ReplayLibrary");
    auto& lib = o.addComponent<ReplayLibrary>();
    // The thread is already running here but reads directory_ only inside jobs, so this must be
    // set before the first one is posted.
    lib.directory_ = std::move(directory);
    return lib;
}

fs::path ReplayLibrary::bestFile(const fs::path& dir, int level) {
    char name[32];
    std::snprintf(name, sizeof name, "best-L%02d.orr", level);
    return dir / name;
}

fs::path ReplayLibrary::goldFile(const fs::path& dir, int level) {
    char name[32];
    std::snprintf(name, sizeof name, "gold-L%02d.orr", level);
    return dir / name;
}

void ReplayLibrary::post(std::function<void()> job) {
    {
        // stopping_ is tested under the same lock stop() sets it under, so a job either joins the
        // queue before the thread can end or is run below.
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            jobs_.push_back(std::move(job));
            wake_.notify_one();
            return;
        }
    }
    job(); // after quitting: written now rather than lost
}

void ReplayLibrary::keep(Replay r) {
    std::uint64_t seq = ++sequence_;
    auto shared = std::make_shared<Replay>(std::move(r));
    post([this, shared, seq] { write(*shared, seq); });
}

// On the library's thread. Log lines go through the main thread, where the log lives.
void ReplayLibrary::write(const Replay& r, std::uint64_t seq) {
    std::vector<std::uint8_t> bytes = encode(r);
    std::error_code ec;
    fs::create_directories(directory_, ec);
    auto say = [this](std::string line) {
        engine().mainThread().post([this, line, life = life()] {
            if (life->alive) log().write(line);
        });
    };
    long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    // Names sort by time, then by the order kept within this run.
    char name[80];
    std::snprintf(name, sizeof name, "attempt-%013lld-%06llu-L%02d.orr", ms,
                  (unsigned long long)(seq % 1000000), r.level);
    fs::path attempt = directory_ / name;
    if (!writeFile(attempt, bytes)) say("Replay could not be written to " + attempt.string());

    // The newest attempts stay; their names sort by time.
    std::vector<fs::path> attempts;
    for (const auto& e : fs::directory_iterator(directory_, ec))
        if (e.path().filename().string().starts_with("attempt-") && e.path().extension() == ".orr")
            attempts.push_back(e.path());
    std::sort(attempts.begin(), attempts.end());
    for (std::size_t i = 0; i + kAttemptsKept < attempts.size(); ++i)
        fs::remove(attempts[i], ec);

    if (!r.outcome.won()) return;
    fs::path best = bestFile(directory_, r.level);
    bool better = true;
    if (auto old = readKept(best)) {
        Decoded d = decode(*old);
        better = !d.replay || !checkVersions(*d.replay, r.contentHash).empty() || !d.replay->outcome.won() ||
                 r.outcome.finishMs < d.replay->outcome.finishMs;
    }
    if (better && !writeFile(best, bytes)) say("Best replay could not be written to " + best.string());
}

namespace {

// A kept replay that this game can play: read, whole, and of its content and simulation version.
std::optional<Replay> readKept(const fs::path& file, std::uint64_t contentHash, std::string& refused) {
    auto bytes = readKept(file);
    if (!bytes) return std::nullopt;
    Decoded d = decode(*bytes);
    if (!d.replay)
        refused = d.error;
    else if (std::string why = checkVersions(*d.replay, contentHash); !why.empty())
        refused = why;
    else
        return std::move(d.replay);
    return std::nullopt;
}

} // namespace

// On the library's thread: hands the result to the main thread.
void ReplayLibrary::load(const fs::path& file, std::optional<Replay> run, std::string refused,
                         std::function<void(std::optional<Replay>)> done) {
    auto shared = std::make_shared<std::optional<Replay>>(std::move(run));
    auto callback = std::make_shared<std::function<void(std::optional<Replay>)>>(std::move(done));
    engine().mainThread().post([this, file, refused, shared, callback, life = life()] {
        if (!life->alive) return;
        if (!refused.empty()) log().write("Replay " + file.string() + " refused: " + refused);
        (*callback)(std::move(*shared));
    });
}

void ReplayLibrary::loadBest(int level, std::uint64_t contentHash,
                             std::function<void(std::optional<Replay>)> done) {
    fs::path file = bestFile(directory_, level);
    auto callback = std::make_shared<std::function<void(std::optional<Replay>)>>(std::move(done));
    // Jobs run in order, so a win passed to keep() earlier has been through write() before this
    // read.
    post([this, file, contentHash, callback] {
        std::string refused;
        std::optional<Replay> result = readKept(file, contentHash, refused);
        load(file, std::move(result), refused, std::move(*callback));
    });
}

void ReplayLibrary::loadGold(int level, std::uint64_t contentHash,
                             std::function<void(std::optional<Replay>)> done) {
    fs::path file = goldFile(directory_, level);
    auto callback = std::make_shared<std::function<void(std::optional<Replay>)>>(std::move(done));
    post([this, file, level, contentHash, callback] {
        std::string refused;
        std::optional<Replay> result = readKept(file, contentHash, refused);
        // Only the autopilot's won drive of this very level is a gold run.
        if (result && !(result->level == level && result->autopilot && result->outcome.won())) {
            refused = "not a gold run of level " + std::to_string(level);
            result.reset();
        }
        if (!result && makeGold && !cancel_) {
            // Made from the content this game runs, so one that was refused is simply made again.
            refused.clear();
            std::error_code ec;
            fs::create_directories(directory_, ec);
            // The fresh file passes through readKept() like a kept one. A recording given up
            // through cancel_ leaves refused empty, so done gets nothing and no line is logged.
            if (makeGold(level, file, cancel_))
                result = readKept(file, contentHash, refused);
            else if (!cancel_)
                refused = "the gold run could not be recorded";
        }
        load(file, std::move(result), refused, std::move(*callback));
    });
}

void ReplayLibrary::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) {
            if (stopping_) return;
            continue;
        }
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        // Set before unlocking, or flush() could see an empty queue while the last job is still
        // running. The lock is dropped for the job itself so that post() doesn't wait for the
        // disk.
        busy_ = true;
        lock.unlock();
        job();
        lock.lock();
        busy_ = false;
        if (jobs_.empty()) idle_.notify_all();
    }
}

// Must not be called from a job, whose own busy_ would never clear. Results that load() has posted
// to the main thread may still be waiting there afterwards.
void ReplayLibrary::flush() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return jobs_.empty() && !busy_; });
}

void ReplayLibrary::stop() {
    // Raised before the join, so a gold run being recorded can give up instead of holding up the
    // quit.
    cancel_ = true;
    {
        std::lock_guard lock(mutex_);
        // onQuit(), onDestroy() and the destructor all come here; later calls return before a
        // second join.
        if (stopping_) return;
        stopping_ = true;
        wake_.notify_one();
    }
    // The thread finishes what is queued before it ends.
    if (thread_.joinable()) thread_.join();
}

void ReplayLibrary::onQuit() {
    stop();
}

void ReplayLibrary::onDestroy() {
    stop();
}
