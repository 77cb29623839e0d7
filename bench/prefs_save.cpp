// Frame-thread cost of PrefsStore::save(): one changed int per frame, as the coin counter does.
// Usage: prefs_save [frames] [µs between saves] [directory]
// The default, 100,000 saves 200 µs apart, is some 80 times the save rate of a 60 fps game, so that
// it runs in about 25 s; `prefs_save 1500 16000` is the real rate.
#include "platform/core/Log.h"
#include "platform/store/PrefsStore.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

void report(const char* what, std::vector<double>& us) {
    std::sort(us.begin(), us.end());
    auto at = [&](double q) { return us[static_cast<std::size_t>(q * static_cast<double>(us.size() - 1))]; };
    std::printf("%-28s median %8.2f us   p99 %8.2f us   p99.9 %8.2f us   max %8.2f us\n", what, at(0.5),
                at(0.99), at(0.999), us.back());
}

// Stands in for the rest of a frame, without sleeping: a sleep's wake-up would be measured as noise.
void spinFor(Clock::duration gap) {
    const auto until = Clock::now() + gap;
    while (Clock::now() < until) {
    }
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 100000;
    const auto gap = std::chrono::microseconds(argc > 2 ? std::atoi(argv[2]) : 200);
    const std::filesystem::path dir =
        argc > 3 ? std::filesystem::path(argv[3])
                 : std::filesystem::temp_directory_path() / ("prefs-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);

    eng::Log log;
    auto store = eng::PrefsStore::open(dir / eng::PrefsStore::kFileName, log);
    if (!store->onDisk()) {
        std::fprintf(stderr, "could not open a store in %s\n", dir.c_str());
        return 1;
    }
    store->setString("SoundOn", "True");
    store->setString("MusicOn", "True");
    for (int n = 2; n <= 28; ++n)
        store->setInt("ML" + std::to_string(n), 1);
    store->save();

    std::vector<double> changed;
    changed.reserve(static_cast<std::size_t>(frames));
    const auto start = Clock::now();
    for (int i = 1; i <= frames; ++i) {
        store->setInt("HightScore", i);
        const auto t0 = Clock::now();
        store->save();
        changed.push_back(micros(Clock::now() - t0));
        spinFor(gap);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    // The every-frame write of a value that did not change, then the save that finds nothing to do.
    std::vector<double> unchanged;
    unchanged.reserve(static_cast<std::size_t>(frames));
    const int last = store->getInt("HightScore");
    for (int i = 0; i < frames; ++i) {
        const auto t0 = Clock::now();
        store->setInt("HightScore", last);
        store->save();
        unchanged.push_back(micros(Clock::now() - t0));
    }

    const auto wal = dir / (std::string(eng::PrefsStore::kFileName) + "-wal");
    const double walMiB = static_cast<double>(std::filesystem::file_size(wal)) / (1024.0 * 1024.0);
    const auto t0 = Clock::now();
    store->close();
    const double closeMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();

    std::printf("%d frames, %lld us between saves, %.1f s, %llu commits, store in %s\n", frames,
                static_cast<long long>(gap.count()), seconds,
                static_cast<unsigned long long>(store->commitCount()), dir.c_str());
    report("save() of a changed int", changed);
    report("unchanged set + save()", unchanged);
    std::printf("largest the log grew: %.2f MiB; close() with its final checkpoint: %.2f ms\n", walMiB,
                closeMs);
    for (const auto& line : log.lines())
        std::printf("log: %s\n", line.c_str());
    std::filesystem::remove_all(dir);
    return 0;
}
