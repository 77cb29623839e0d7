// Damaged and forged replays by the thousand, each played by the verifier as the server plays it, with
// a time limit per file: none may crash (the sanitizer build runs this), hang, or take memory without
// bound. Prints its figures; exit 0 when every file was refused with a reason or played to an end.
//
//   replay_fuzz [FILES] [SEED] [SECONDS_PER_FILE]
#include "platform/engine/Engine.h"
#include "progress/CurrentLevel.h"
#include "replay/GoldRun.h"
#include "replay/Verify.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

using namespace replay;
using Clock = std::chrono::steady_clock;

namespace {

void reseal(std::vector<std::uint8_t>& b) {
    if (b.size() < 4) return;
    std::uint32_t crc = std::uint32_t(crc32(0, b.data(), uInt(b.size() - 4)));
    std::memcpy(b.data() + b.size() - 4, &crc, 4);
}

long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
    const unsigned seed = argc > 2 ? unsigned(std::atoi(argv[2])) : 21u;
    const double limit = argc > 3 ? std::atof(argv[3]) : 20.0;

    // Two seconds of level 1 by the autopilot: each playing stays short.
    const std::optional<Replay> base = recordAutopilotRun(1, 0, 2.0);
    if (!base || verifyReplay(*base).status != VerifyStatus::Reproduced) {
        std::fprintf(stderr, "replay_fuzz: no run to start from\n");
        return 1;
    }
    const std::vector<std::uint8_t> good = encode(*base);

    std::mt19937 rng(seed);
    auto pick = [&](std::size_t n) {
        return std::size_t(std::uniform_int_distribution<std::size_t>(0, n - 1)(rng));
    };
    // The kinds of file: bytes flipped (checksum put right or not), cuts, garbage behind a real header,
    // and header fields set to what a cheater or a broken writer would put there.
    const char* kinds[] = {"flipped", "cut", "garbage", "field"};
    int refused = 0, played = 0, bad = 0;
    double slowest = 0;
    int slowestIndex = -1;
    std::atomic<int> current{-1};
    std::atomic<long long> startedAt{0};
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const long long s = startedAt.load();
            if (s && double(Clock::now().time_since_epoch().count() - s) / 1e9 > limit) {
                std::fprintf(stderr, "replay_fuzz: file %d took longer than %.0f s: a hang\n", current.load(),
                             limit);
                std::fflush(stderr);
                _exit(3);
            }
        }
    });
    const auto start = Clock::now();
    for (int i = 0; i < files; ++i) {
        std::vector<std::uint8_t> b = good;
        const int kind = i % 4;
        if (kind == 0) {
            for (int k = 1 + int(pick(4)); k > 0; --k)
                b[pick(b.size())] ^= std::uint8_t(1 + pick(255));
            if (i % 5) reseal(b);
        } else if (kind == 1) {
            b.resize(pick(b.size()));
            if (i % 2) reseal(b);
        } else if (kind == 2) {
            b.resize(pick(600));
            for (auto& x : b)
                x = std::uint8_t(pick(256));
            if (b.size() >= 8 && i % 2)
                std::memcpy(b.data(), good.data(), std::min<std::size_t>(b.size(), 100));
            reseal(b);
        } else {
            // A header field given a random value, the checksum put right.
            static const std::pair<std::size_t, std::size_t> fields[] = {
                {10, 2}, {12, 4}, {24, 1}, {25, 1}, {26, 1}, {27, 1}, {28, 4}, {32, 4}, {36, 8}, {44, 8},
                {52, 1}, {53, 1}, {56, 4}, {60, 4}, {68, 4}, {72, 4}, {84, 4}, {88, 4}, {92, 4}, {96, 4}};
            auto [at, size] = fields[pick(std::size(fields))];
            for (std::size_t k = 0; k < size; ++k)
                b[at + k] = std::uint8_t(pick(256));
            reseal(b);
        }
        current = i;
        const auto t0 = Clock::now();
        startedAt = t0.time_since_epoch().count();
        VerifyResult v = verifyReplay(b);
        startedAt = 0;
        const double took = std::chrono::duration<double>(Clock::now() - t0).count();
        if (took > slowest) {
            slowest = took;
            slowestIndex = i;
        }
        const bool oneLine = !v.reason.empty() && v.reason.find('\n') == std::string::npos;
        if (v.status == VerifyStatus::Refused) {
            ++refused;
            if (!oneLine) {
                ++bad;
                std::fprintf(stderr, "%s file %d refused without one line of reason\n", kinds[kind], i);
            }
        } else {
            ++played;
            if (v.status == VerifyStatus::Mismatch && !oneLine) {
                ++bad;
                std::fprintf(stderr, "%s file %d mismatched without one line of reason\n", kinds[kind], i);
            }
        }
    }
    done = true;
    watchdog.join();
    const double total = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("replay_fuzz: %d files (seed %u): %d refused, %d played, %d without a reason; %.1f s in all, "
                "slowest %.3f s (file %d), peak memory %.1f MB\n",
                files, seed, refused, played, bad, total, slowest, slowestIndex, peakKb() / 1024.0);
    return bad ? 1 : 0;
}
