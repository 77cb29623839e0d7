// Every level's autopilot run, recorded and played back in a fresh engine, in another process and
// by the other build: the same outcome and the same pose at every physics step.
#include "ReplayTestSupport.h"
#include "replay/ReplayLibrary.h"
#include "replay/ReplayPlayer.h"
#include "replay/Verify.h"

#include "platform/ui/Ui.h"
#include "platform/vehicle/Autopilot.h"
#include "platform/vehicle/VehicleController.h"
#include "play/GameMaster.h"
#include "replay/RecordedGame.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace replay;
using replaytest::recordAutopilot;
namespace fs = std::filesystem;

namespace {

// Plays `r` in a fresh engine, collecting every step's pose hash.
VerifyResult playCollecting(const Replay& r, std::vector<std::uint64_t>& hashes) {
    replaytest::resetStatics();
    VerifyResult v;
    {
        eng::Engine engine;
        replay::registerRecordedGame(engine);
        EXPECT_EQ(startPlayback(engine, r), "");
        ReplayRecorder* rec = playbackRecorder(engine);
        rec->stepHashes = &hashes;
        for (std::size_t i = 0; i < r.frames.size(); ++i)
            playFrame(engine, r, i);
        v.outcome = rec->outcome();
        if (!rec->finished()) v.outcome.result = Result::Unfinished;
    }
    replaytest::resetStatics();
    return v;
}

std::size_t firstDifference(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return i;
}

struct LevelCase {
    int level;
    int vehicle;
};

std::vector<LevelCase> cases() {
    std::vector<LevelCase> out;
    for (int level = 1; level <= 29; ++level)
        out.push_back({level, 0});
    for (int v = 1; v < 5; ++v)
        out.push_back({v % 2 ? 8 : 22, v});
    return out;
}

class AutopilotReplay : public ::testing::TestWithParam<LevelCase> {};

} // namespace

TEST_P(AutopilotReplay, PlaysBackStepForStep) {
    const LevelCase c = GetParam();
    auto rec = recordAutopilot(c.level, c.vehicle);
    const Replay& r = rec.replay;
    ASSERT_TRUE(rec.outcome.won) << "level " << c.level;
    EXPECT_TRUE(r.autopilot);
    EXPECT_EQ(r.outcome.result, Result::Won);
    EXPECT_EQ(r.outcome.checkpoints, rec.outcome.checkpoints);
    EXPECT_EQ(r.outcome.steps, rec.stepHashes.size());
    EXPECT_NEAR(r.outcome.finishMs / 1000.0, rec.outcome.seconds, 0.02);

    std::vector<std::uint64_t> hashes;
    VerifyResult played = playCollecting(r, hashes);
    ASSERT_EQ(hashes.size(), rec.stepHashes.size());
    EXPECT_EQ(firstDifference(hashes, rec.stepHashes), hashes.size()) << "the first step that differs";
    EXPECT_EQ(played.outcome, r.outcome) << describe(played.outcome) << " / " << describe(r.outcome);

    // Through the file and the checking call, as a server would.
    VerifyResult v = verifyReplay(encode(r));
    EXPECT_EQ(v.status, VerifyStatus::Reproduced) << v.reason;
    EXPECT_EQ(v.outcome.level, c.level);
    EXPECT_EQ(v.outcome.vehicle, c.vehicle);
    EXPECT_TRUE(v.outcome.won());
}

std::string caseName(const ::testing::TestParamInfo<LevelCase>& info) {
    return "Level" + std::to_string(info.param.level) + "Vehicle" + std::to_string(info.param.vehicle);
}
INSTANTIATE_TEST_SUITE_P(RealScenes, AutopilotReplay, ::testing::ValuesIn(cases()), caseName);

// Pause, its video break, resume, the settings page (time stopped) and back: all in the timeline.
TEST(Replay, PausesAndSettingsPlayBack) {
    auto press = [](eng::Engine& e, int frame) {
        auto* gm = e.first<GameMaster>();
        if (!gm) return;
        eng::Ref<GameMaster> ref(gm);
        // As the window does: a press runs at the start of the next frame.
        auto post = [&](void (GameMaster::*op)()) {
            e.mainThread().post([ref, op] {
                if (ref) (ref.get()->*op)();
            });
        };
        if (frame == 200) post(&GameMaster::PausedHere);
        if (frame == 420) post(&GameMaster::Resume);
        if (frame == 500) post(&GameMaster::SettingClicked);
        if (frame == 560) post(&GameMaster::SettingBackClicked);
    };
    auto rec = recordAutopilot(2, 0, 90, press);
    const Replay& r = rec.replay;
    int presses = 0;
    for (const Frame& f : r.frames)
        presses += f.presses ? 1 : 0;
    EXPECT_EQ(presses, 4);
    EXPECT_EQ(r.outcome.result, Result::Won);
    VerifyResult v = verifyReplay(encode(r));
    EXPECT_EQ(v.status, VerifyStatus::Reproduced) << v.reason;

    // Without its presses the same inputs drive to another time: the presses are what made it.
    Replay unpressed = r;
    for (Frame& f : unpressed.frames)
        f.presses = 0;
    EXPECT_NE(verifyReplay(unpressed).status, VerifyStatus::Reproduced);
}

// The player's reset key puts the vehicle back at the last checkpoint; the timeline holds the press,
// so playing it back puts it back at the same moment.
TEST(Replay, AResetByKeyPlaysBack) {
    auto press = [](eng::Engine& e, int frame) {
        if (frame == 400) e.input().setKey(eng::Key::R, true);
        if (frame == 402) e.input().setKey(eng::Key::R, false);
    };
    auto rec = recordAutopilot(2, 0, 90, press);
    const Replay& r = rec.replay;
    int resets = 0;
    for (const Frame& f : r.frames)
        resets += (f.presses & PressReset) ? 1 : 0;
    EXPECT_EQ(resets, 1);
    VerifyResult v = verifyReplay(encode(r));
    EXPECT_EQ(v.status, VerifyStatus::Reproduced) << v.reason;

    Replay unpressed = r;
    for (Frame& f : unpressed.frames)
        f.presses = 0;
    EXPECT_NE(verifyReplay(unpressed).status, VerifyStatus::Reproduced);
}

// A player's way in: the splash, the main menu, the level selection, then the level. The engine has
// run other scenes (and their physics) first; a fresh engine still plays the attempt back.
TEST(Replay, AnAttemptReachedThroughTheMenusPlaysBackInAFreshEngine) {
    replaytest::resetStatics();
    Replay r;
    {
        eng::Engine engine;
        replay::registerRecordedGame(engine);
        engine.loadSceneNow(content::SplashScene);
        for (int i = 0; i < 60 * 10 && engine.activeScene().name() != content::MainMenuScene; ++i)
            engine.frame(1.0f / 60.0f);
        // Some time in the garage first, so the game clock and the physics phase are anywhere.
        engine.runFrames(47, 1.0f / 47.0f);
        ASSERT_TRUE(eng::pressButton(engine, "LevelsButton"));
        engine.runFrames(7);
        eng::pressButton(engine, "FirstVisitOkButton");
        ASSERT_TRUE(eng::pressButton(engine, "Level1Button"));
        for (int i = 0; i < 60 * 10 && engine.activeScene().name() != content::GamePlayScene; ++i)
            engine.frame(1.0f / 60.0f);
        ASSERT_EQ(engine.activeScene().name(), content::GamePlayScene);
        auto out = content::driveLevel(engine, 1, 60);
        ASSERT_TRUE(out.won);
        r = engine.first<ReplayRecorder>()->snapshot();
    }
    replaytest::resetStatics();
    EXPECT_GT(r.startTime, 0.0);
    VerifyResult v = verifyReplay(encode(r));
    EXPECT_EQ(v.status, VerifyStatus::Reproduced) << v.reason;
}

// Driven in uneven frames, as a window's clock gives them: the steps are in the replay.
TEST(Replay, UnevenFrameStepsPlayBack) {
    replaytest::resetStatics();
    Replay r;
    {
        eng::Engine engine;
        replay::registerRecordedGame(engine);
        LockingManagementMountain::LevelNumberM = 3;
        engine.loadSceneNow(content::GamePlayScene);
        bool engaged = false;
        auto* recorder = engine.first<ReplayRecorder>();
        for (int f = 0; f < 60 * 120 && !recorder->finished(); ++f) {
            engine.frame(f % 3 == 0 ? 0.031f : (f % 7 == 0 ? 0.009f : 1.0f / 60.0f));
            if (!engaged) engaged = content::engageAutopilot(engine, 3);
        }
        r = recorder->snapshot();
    }
    replaytest::resetStatics();
    EXPECT_EQ(r.outcome.result, Result::Won);
    VerifyResult v = verifyReplay(encode(r));
    EXPECT_EQ(v.status, VerifyStatus::Reproduced) << v.reason;
}

#ifdef OFFROAD_BINARY
namespace {

int run(const std::string& binary, const std::string& args) {
    std::string cmd = binary + " " + args + " >/dev/null 2>&1";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct ProcessReplay : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("offroad-replay-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::vector<std::uint8_t> read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

} // namespace

// Recorded by one process, checked by another, and by this one.
TEST_F(ProcessReplay, RecordedInOneProcessReproducedInAnother) {
    const std::string bin = OFFROAD_BINARY;
    for (int level : {4, 17}) {
        fs::path file = dir / ("level" + std::to_string(level) + ".orr");
        std::string data = " --data-dir " + (dir / "data").string();
        ASSERT_EQ(
            run(bin, "--headless --level " + std::to_string(level) + " --record " + file.string() + data), 0);
        EXPECT_EQ(run(bin, "--headless --replay " + file.string()), 0) << "level " << level;
        VerifyResult v = verifyReplay(read(file));
        EXPECT_EQ(v.status, VerifyStatus::Reproduced) << v.reason;
        EXPECT_EQ(v.outcome.level, level);
        // The attempt was also kept in the data directory, as the best of its level.
        EXPECT_TRUE(fs::exists(ReplayLibrary::bestFile(dir / "data" / "replays", level)));
    }
    // A damaged file and a missing one are refused.
    auto bytes = read(dir / "level4.orr");
    bytes[bytes.size() / 2] ^= 0x40;
    std::ofstream(dir / "bad.orr", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EXPECT_EQ(run(bin, "--headless --replay " + (dir / "bad.orr").string()), 2);
    EXPECT_EQ(run(bin, "--headless --replay " + (dir / "none.orr").string()), 2);
}

// The normal and the sanitizer builds play each other's replays, when both are built.
TEST_F(ProcessReplay, TheNormalAndTheSanitizerBuildsAgree) {
    fs::path self = fs::path(OFFROAD_BINARY);
    fs::path root = self.parent_path().parent_path();
    fs::path other = self.parent_path().filename() == "build" ? root / "build-asan" / "offroad"
                                                              : root / "build" / "offroad";
    if (!fs::exists(other)) GTEST_SKIP() << "no other build at " << other;
    for (int level : {6, 20}) {
        fs::path mine = dir / "mine.orr", theirs = dir / "theirs.orr";
        std::string args =
            "--headless --level " + std::to_string(level) + " --data-dir " + (dir / "data").string();
        ASSERT_EQ(run(self.string(), args + " --record " + mine.string()), 0);
        ASSERT_EQ(run(other.string(), args + " --record " + theirs.string()), 0);
        EXPECT_EQ(read(mine), read(theirs)) << "level " << level << ": the two builds record different runs";
        EXPECT_EQ(run(other.string(), "--headless --replay " + mine.string()), 0) << "level " << level;
        EXPECT_EQ(run(self.string(), "--headless --replay " + theirs.string()), 0) << "level " << level;
    }
}
#endif
