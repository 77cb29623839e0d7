// The replays folder: the newest 20 attempts, and each level's fastest win as its best.
#include "replay/ReplayLibrary.h"

#include "platform/engine/Engine.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace replay;
namespace fs = std::filesystem;

namespace {

// The frames carry no input and last half a second in all, whatever finishMs says. The tests can
// rank by invented times because the library goes by the outcome it is given and doesn't play the
// frames.
Replay attempt(int level, Result result, std::uint32_t finishMs) {
    Replay r;
    r.level = level;
    r.contentHash = 77;
    r.frames.assign(30, Frame{1.0f / 60.0f, {}, 0});
    r.outcome.level = level;
    r.outcome.result = result;
    r.outcome.finishMs = finishMs;
    return r;
}

struct LibraryTest : ::testing::Test {
    // The process id and test name keep tests run side by side out of each other's folders.
    fs::path dir =
        fs::temp_directory_path() / ("offroad-library-" + std::to_string(::getpid()) + "-" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    eng::Engine engine;
    ReplayLibrary* library = nullptr;
    void SetUp() override {
        fs::remove_all(dir);
        library = &ReplayLibrary::install(engine, dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    int attempts() {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir))
            n += e.path().filename().string().starts_with("attempt-");
        return n;
    }
    std::optional<std::uint32_t> best(int level) {
        std::ifstream in(ReplayLibrary::bestFile(dir, level), std::ios::binary);
        // A missing file and one that decode() refuses both give nullopt, so a damaged best counts
        // here as no best.
        if (!in) return std::nullopt;
        std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Decoded d = decode(b);
        return d.replay ? std::optional(d.replay->outcome.finishMs) : std::nullopt;
    }
};

} // namespace

TEST_F(LibraryTest, TheNewestTwentyAttemptsAreKept) {
    for (int i = 0; i < 25; ++i)
        library->keep(attempt(3, Result::Lost, 1000 + i));
    library->flush();
    EXPECT_EQ(attempts(), ReplayLibrary::kAttemptsKept);
    // The ones kept are the last 20 (by their order of keeping).
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // directory_iterator gives names in no set order. Sorted, the oldest attempt left comes first:
    // of times 1000 to 1024, the last 20 start at 1005.
    std::sort(names.begin(), names.end());
    std::ifstream in(dir / names.front(), std::ios::binary);
    std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(decode(b).replay->outcome.finishMs, 1005u);
    EXPECT_FALSE(best(3)); // losses are no one's best
}

TEST_F(LibraryTest, TheBestIsTheFastestWinAndADamagedBestIsReplaced) {
    struct Step {
        Result result;
        std::uint32_t ms;
        std::uint32_t bestAfter;
    };
    // The rows build on each other. The slower win at 60,000 changes nothing, the loss and the
    // unfinished run don't count though they are quicker, and the win at 40,000 takes over.
    const Step steps[] = {
        {Result::Won, 50'000, 50'000},       {Result::Won, 60'000, 50'000}, {Result::Lost, 10'000, 50'000},
        {Result::Unfinished, 9'000, 50'000}, {Result::Won, 40'000, 40'000},
    };
    for (const Step& s : steps) {
        library->keep(attempt(5, s.result, s.ms));
        library->flush();
        EXPECT_EQ(best(5), s.bestAfter) << s.ms;
    }
    // The temporary stream closes at the end of this statement, so the damage is on disk before
    // keep(). A win of 90,000 is slower than the old 40,000, so it can become the best only if the
    // damaged file no longer sets a time to beat.
    std::ofstream(ReplayLibrary::bestFile(dir, 5), std::ios::trunc) << "not a replay";
    library->keep(attempt(5, Result::Won, 90'000));
    library->flush();
    EXPECT_EQ(best(5), 90'000u);
    EXPECT_FALSE(best(6));
}

TEST_F(LibraryTest, ARefusedBestIsNoGhostAndSaysWhy) {
    fs::create_directories(dir);
    std::ofstream(ReplayLibrary::bestFile(dir, 2), std::ios::binary) << "ORTRPLAY but damaged";
    // got starts true, so the checks pass only if the callback ran and brought no replay.
    bool called = false, got = true;
    library->loadBest(2, 77, [&](std::optional<Replay> r) {
        called = true;
        got = r.has_value();
    });
    library->flush();
    engine.runFrames(1);
    EXPECT_TRUE(called);
    EXPECT_FALSE(got);
    bool logged = false;
    for (const auto& line : engine.log().lines())
        logged |= line.find("refused") != std::string::npos;
    EXPECT_TRUE(logged);
}
