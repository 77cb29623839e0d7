/*
 * Runs the ad networks' delayed work on a clock that moves only when tick() is called. Work waits
 * in tasks_, ordered by due time and then by order of scheduling; tick() advances the clock, wakes
 * the worker thread and blocks until it has run what is due. The mutex is held while tasks run, so
 * schedule(), the draws and beginShow() take no lock themselves and rely on their caller's.
 */
#include "platform/adnet/AdSimulator.h"

#include <cmath>
#include <exception>
#include <string>

namespace eng::adnet {

namespace {

// Ticks are summed in whole microseconds so that, say, thirty 1/60 s frames reliably reach 0.5 s.
constexpr double kMaxSeconds = 1.0e9;

// A 1/60 s frame rounds to 16667 microseconds, and thirty of them make 500010, past the 500000 of
// half a second. The negated test also turns NaN into 0, and the cap keeps the product well within
// 64 bits.
std::int64_t toMicros(double seconds) {
    if (!(seconds > 0.0)) return 0;
    if (seconds > kMaxSeconds) seconds = kMaxSeconds;
    return std::llround(seconds * 1.0e6);
}

// Spreads neighbouring inputs far apart, since the networks' seeds differ only by 1.
std::uint64_t splitMix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// In [0, 1), from the top 53 bits, so the sequence is the same with any standard library.
double unit(std::mt19937_64& dice) {
    return static_cast<double>(dice() >> 11) * 0x1.0p-53;
}

bool validNonNegative(double v) {
    return std::isfinite(v) && v >= 0.0;
}

std::string number(double v) {
    return std::to_string(v);
}

} // namespace

const char* nameOf(NetworkId network) {
    switch (network) {
    case NetworkId::A:
        return "AdNetworkA";
    case NetworkId::B:
        return "AdNetworkB";
    case NetworkId::C:
        return "AdNetworkC";
    }
    return "AdNetworkA";
}

AdSimulator::AdSimulator(MainThreadQueue& queue, AdSimulatorSettings settings, Log* log)
    : queue_(queue), settings_(std::move(settings)), log_(log) {
    validate(settings_.a, "AdNetworkA");
    validate(settings_.b, "AdNetworkB");
    validate(settings_.c, "AdNetworkC");
    if (!std::isfinite(settings_.reward.amount)) {
        this->log("Ad simulator: reward amount is not a number, using 0");
        settings_.reward.amount = 0.0;
    }
    // One stream per network, so tuning one network does not reshuffle the others.
    for (int i = 0; i < 3; ++i)
        dice_[i].seed(splitMix(settings_.seed + static_cast<std::uint64_t>(i)));
    // Started last, because the worker uses the settings and dice prepared above.
    thread_ = std::thread([this] { run(); });
}

AdSimulator::~AdSimulator() {
    stop();
}

void AdSimulator::validate(NetworkSimSettings& s, const char* name) {
    auto fix = [&](double& v, double fallback, const char* field) {
        if (validNonNegative(v)) return;
        log(std::string("Ad simulator: ") + name + " " + field + " " + number(v) + " is invalid, using " +
            number(fallback));
        v = fallback;
    };
    // Out of range goes to the nearer bound, so 1.7 becomes 1 and -0.2 becomes 0; NaN and
    // infinities become 1.
    if (!std::isfinite(s.fillProbability) || s.fillProbability < 0.0 || s.fillProbability > 1.0) {
        double clamped =
            std::isfinite(s.fillProbability) ? std::fmin(1.0, std::fmax(0.0, s.fillProbability)) : 1.0;
        log(std::string("Ad simulator: ") + name + " fill probability " + number(s.fillProbability) +
            " is out of range, using " + number(clamped));
        s.fillProbability = clamped;
    }
    fix(s.loadLatency, 0.5, "load latency");
    fix(s.showSeconds, 3.0, "show seconds");
    fix(s.videoEnding.finished, 0.0, "finished odds");
    fix(s.videoEnding.skipped, 0.0, "skipped odds");
    fix(s.videoEnding.failed, 0.0, "failed odds");
    // The odds are weights and need not add up to 1. Bad ones are already 0 here, so the sum is a
    // finite test of whether anything can be drawn.
    if (s.videoEnding.finished + s.videoEnding.skipped + s.videoEnding.failed <= 0.0) {
        log(std::string("Ad simulator: ") + name + " video ending odds are all zero, videos will finish");
        s.videoEnding = VideoEnding{};
    }
    // A zero retry would refill forever inside one tick when nothing fills.
    constexpr double kMinRetry = 0.1;
    if (!validNonNegative(s.refillRetrySeconds) || s.refillRetrySeconds < kMinRetry) {
        log(std::string("Ad simulator: ") + name + " refill retry " + number(s.refillRetrySeconds) +
            " is too short, using " + number(kMinRetry));
        s.refillRetrySeconds = kMinRetry;
    }
}

// Can be called again, as the destructor does after an explicit stop. Work still queued is not
// run. It must not be called from a task, since the thread would then join itself.
void AdSimulator::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    done_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void AdSimulator::run() {
    Lock lock(mutex_);
    for (;;) {
        // handed_ counts the batches tick() has passed over and finished_ those done, so a
        // spurious wake-up finds them equal and goes back to waiting. The wait is the only place
        // where this thread releases the mutex.
        wake_.wait(lock, [&] { return stopping_ || handed_ != finished_; });
        if (stopping_) return;
        runDue();
        finished_ = handed_;
        done_.notify_all();
    }
}

void AdSimulator::runDue() {
    // Work done here may schedule more that is already due (a refill with no latency); it runs too.
    while (!tasks_.empty() && tasks_.begin()->first.first <= nowMicros_) {
        // Taken out of the map before it runs, so the task is free to schedule others. An
        // exception is caught here, since one leaving the thread would end the program.
        auto node = tasks_.extract(tasks_.begin());
        try {
            node.mapped()();
        } catch (const std::exception& e) {
            log(std::string("Ad simulator: network work failed: ") + e.what());
        } catch (...) {
            log("Ad simulator: network work failed");
        }
    }
}

void AdSimulator::tick(double unscaledSeconds) {
    Lock lock(mutex_);
    if (!validNonNegative(unscaledSeconds)) {
        log("Ad simulator: ignored a tick of " + number(unscaledSeconds) + " seconds");
        return;
    }
    nowMicros_ += toMicros(unscaledSeconds);
    // With nothing due, the frame is spared the switch to the worker thread.
    if (stopping_ || tasks_.empty() || tasks_.begin()->first.first > nowMicros_) return;
    ++handed_;
    wake_.notify_one();
    // Waiting here means that whatever the tasks post is in the main-thread queue before tick()
    // returns.
    done_.wait(lock, [&] { return stopping_ || finished_ == handed_; });
}

double AdSimulator::now() const {
    std::lock_guard lock(mutex_);
    return static_cast<double>(nowMicros_) / 1.0e6;
}

std::optional<ShownAd> AdSimulator::shownAd() const {
    std::lock_guard lock(mutex_);
    if (!onScreen_) return std::nullopt;
    std::int64_t left = onScreen_->endMicros - nowMicros_;
    return ShownAd{nameOf(onScreen_->network), onScreen_->kind,
                   left > 0 ? static_cast<double>(left) / 1.0e6 : 0.0};
}

// The screen is free at once, so another ad can begin before this one's closing events go out. The
// true passed to finish marks an early close.
void AdSimulator::closeShownAd() {
    std::lock_guard lock(mutex_);
    if (!onScreen_) return;
    // Off the screen now; its closing events go out with the next tick. Its own end time then finds
    // a different id (or none) and does nothing.
    schedule(0.0, [finish = std::move(onScreen_->finish)] { finish(true); });
    onScreen_.reset();
}

const NetworkSimSettings& AdSimulator::settingsFor(NetworkId network) const {
    switch (network) {
    case NetworkId::A:
        return settings_.a;
    case NetworkId::B:
        return settings_.b;
    case NetworkId::C:
        return settings_.c;
    }
    return settings_.a;
}

// The delay counts from the clock's present value, not from the due time of the task that is
// running: when a tick goes from 0 to 1 s, a task due at 0.2 that schedules 0.5 s ahead gets 1.5,
// not 0.7. The sequence number keeps tasks with equal due times in the order they were scheduled.
void AdSimulator::schedule(double delaySeconds, std::function<void()> task) {
    tasks_.emplace(std::make_pair(nowMicros_ + toMicros(delaySeconds), nextSeq_++), std::move(task));
}

// The roll is below 1, so a probability of 1 always fills and 0 never does. Fills and endings draw
// from the same stream of their network, so the order of calls decides which number each one gets.
bool AdSimulator::drawFill(NetworkId network) {
    double roll = unit(dice_[static_cast<int>(network)]);
    return roll < settingsFor(network).fillProbability;
}

// Picks by weight: with odds of 7, 2 and 1 the roll is scaled to 10, so 0.75 becomes 7.5, which is
// past 7 but below 9, and the result is Skipped.
ShowResult AdSimulator::drawEnding(NetworkId network) {
    const VideoEnding& odds = settingsFor(network).videoEnding;
    double roll = unit(dice_[static_cast<int>(network)]) * (odds.finished + odds.skipped + odds.failed);
    // A zero weight is never chosen, even when rounding puts the roll at the very top.
    if (odds.finished > 0.0 && (roll < odds.finished || (odds.skipped <= 0.0 && odds.failed <= 0.0)))
        return ShowResult::Finished;
    if (odds.skipped > 0.0 && (roll < odds.finished + odds.skipped || odds.failed <= 0.0))
        return ShowResult::Skipped;
    return ShowResult::Failed;
}

// Returns false and drops both callbacks when an ad is already on screen. Otherwise open, if
// given, runs as a task, and finish runs once the show time is over or the ad is closed.
bool AdSimulator::beginShow(NetworkId network, AdKind kind, std::function<void()> open,
                            std::function<void(bool)> finish) {
    if (onScreen_) return false;
    std::uint64_t id = nextShowId_++;
    double seconds = settingsFor(network).showSeconds;
    onScreen_ = OnScreen{id, network, kind, nowMicros_ + toMicros(seconds), std::move(finish)};
    // Opening is scheduled first so that it goes out before the end even with a zero show time.
    if (open) schedule(0.0, std::move(open));
    schedule(seconds, [this, id] { endShow(id); });
    return true;
}

void AdSimulator::endShow(std::uint64_t id) {
    if (!onScreen_ || onScreen_->id != id) return;
    // Moved out and the screen cleared first, so that finish does not run from an object being
    // reset and may itself begin another show.
    auto finish = std::move(onScreen_->finish);
    onScreen_.reset();
    finish(false);
}

void AdSimulator::log(std::string_view line) const {
    if (log_) log_->write(line);
}

} // namespace eng::adnet
