// The gold time's run: the autopilot's drive of a level, recorded from the content this game runs,
// kept by the library beside the best runs (made again when out of date), and driven by a ghost that
// finishes on the gold time when the player chooses it.
#include "replay/GoldRun.h"
#include "ReplayTestSupport.h"
#include "data/LevelTable.h"
#include "menus/GhostsButton.h"
#include "menus/MenuManager.h"
#include "platform/ui/Ui.h"
#include "play/GameMaster.h"
#include "progress/Keys.h"
#include "replay/ContentHash.h"
#include "replay/GhostCar.h"
#include "replay/RecordedGame.h"
#include "replay/ReplayLibrary.h"
#include "replay/Verify.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace replay;
namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct TempDir {
    fs::path path;
    TempDir()
        : path(fs::temp_directory_path() /
               ("offroad-gold-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

// The level's gold run, recorded once per test process.
const Replay& goldRun(int level) {
    static std::map<int, Replay> runs;
    if (!runs.count(level)) {
        replaytest::resetStatics();
        auto run = recordGoldRun(level);
        replaytest::resetStatics();
        EXPECT_TRUE(run) << "level " << level;
        runs[level] = run ? *run : Replay{};
    }
    return runs[level];
}

} // namespace

TEST(GoldRun, ALevelsGoldRunWinsReproducesAndIsPacedToFinishOnTheGoldTime) {
    for (int level : {1, 15, 29}) {
        SCOPED_TRACE("level " + std::to_string(level));
        const Replay& run = goldRun(level);
        ASSERT_TRUE(run.outcome.won());
        EXPECT_EQ(run.level, level);
        EXPECT_EQ(run.vehicle, kGoldVehicle);
        EXPECT_TRUE(run.autopilot);
        VerifyResult v = verifyReplay(encode(run));
        EXPECT_TRUE(v.reproduced()) << v.reason;
        const auto gold = std::uint32_t(data::findLevel(level)->medals.gold);
        const double pace = goldPace(run, gold);
        EXPECT_GT(pace, 0.0);
        EXPECT_NEAR(run.outcome.finishMs / pace, gold, 1.0);
    }
    EXPECT_FALSE(recordGoldRun(30)); // no such level, no gold time
    EXPECT_EQ(goldPace(goldRun(1), 0), 1.0);
}

#ifdef OFFROAD_BINARY
TEST(GoldRun, RecordedByTheGameInAProcessOfItsOwnAndGivenUpWhenCancelled) {
    TempDir dir;
    const fs::path file = dir.path / "gold-L02.orr";
    std::atomic<bool> cancel{false};
    ASSERT_TRUE(makeGoldRun(OFFROAD_BINARY, 2, file, cancel));
    VerifyResult v = verifyReplay(readBytes(file));
    EXPECT_TRUE(v.reproduced()) << v.reason;
    EXPECT_EQ(v.outcome.level, 2);

    struct Case {
        const char* what;
        int level;
        bool cancelSoon;
    };
    for (const Case& c : {Case{"no such level", 99, false}, Case{"cancelled while driving", 28, true}}) {
        SCOPED_TRACE(c.what);
        const fs::path other = dir.path / "other.orr";
        std::atomic<bool> stop{false};
        std::thread canceller;
        if (c.cancelSoon)
            canceller = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                stop = true;
            });
        EXPECT_FALSE(makeGoldRun(OFFROAD_BINARY, c.level, other, stop));
        if (canceller.joinable()) canceller.join();
        EXPECT_FALSE(fs::exists(other));
        fs::path part = other;
        part += ".part";
        EXPECT_FALSE(fs::exists(part));
    }
    // Set before it starts: nothing is run at all.
    std::atomic<bool> already{true};
    EXPECT_FALSE(makeGoldRun(OFFROAD_BINARY, 2, dir.path / "never.orr", already));
}
#endif

// The kept gold run is used as it is when this game can play it, and made again when it is missing,
// damaged, of other content or not a gold run of the level.
TEST(GoldRun, TheLibraryMakesTheGoldRunWhenItHasNoneItCanUse) {
    const Replay& run = goldRun(1);
    const std::uint64_t hash = run.contentHash;
    Replay otherContent = run;
    otherContent.contentHash ^= 1;
    Replay otherLevel = run;
    otherLevel.level = 2;
    Replay lost = run;
    lost.outcome.result = Result::Lost;
    std::vector<std::uint8_t> damaged = encode(run);
    damaged[damaged.size() / 2] ^= 0x40;
    struct Case {
        const char* what;
        std::optional<std::vector<std::uint8_t>> kept;
        bool made;
    };
    const Case cases[] = {
        {"none", std::nullopt, true},
        {"a damaged one", damaged, true},
        {"one of other content", encode(otherContent), true},
        {"another level's", encode(otherLevel), true},
        {"a lost one", encode(lost), true},
        {"a good one", encode(run), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (c.kept) writeBytes(ReplayLibrary::goldFile(dir.path, 1), *c.kept);
        eng::Engine engine;
        auto& library = ReplayLibrary::install(engine, dir.path);
        int made = 0;
        library.makeGold = [&](int level, const fs::path& file, const std::atomic<bool>&) {
            ++made;
            EXPECT_EQ(level, 1);
            writeBytes(file, encode(run));
            return true;
        };
        std::optional<Replay> got;
        bool answered = false;
        library.loadGold(1, hash, [&](std::optional<Replay> r) {
            answered = true;
            got = std::move(r);
        });
        library.flush();
        engine.runFrames(2);
        ASSERT_TRUE(answered);
        EXPECT_EQ(made, c.made ? 1 : 0);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->outcome, run.outcome);
        EXPECT_EQ(readBytes(ReplayLibrary::goldFile(dir.path, 1)), encode(run));
    }
    // A maker that fails: no ghost, one line.
    TempDir dir;
    eng::Engine engine;
    auto& library = ReplayLibrary::install(engine, dir.path);
    library.makeGold = [](int, const fs::path&, const std::atomic<bool>&) { return false; };
    bool answered = false, got = true;
    library.loadGold(1, hash, [&](std::optional<Replay> r) {
        answered = true;
        got = r.has_value();
    });
    library.flush();
    engine.runFrames(2);
    EXPECT_TRUE(answered);
    EXPECT_FALSE(got);
    bool said = false;
    for (const auto& line : engine.log().lines())
        said = said || line.find("the gold run could not be recorded") != std::string::npos;
    EXPECT_TRUE(said);
}

// Chosen in the store, the gold run's ghost drives beside the best run's, gold-tinted, and crosses the
// finish on the gold time; not chosen, or with ghosts off, it does not drive.
TEST(GoldRun, TheGoldGhostDrivesWhenChosenAndFinishesOnTheGoldTime) {
    TempDir dir;
    const Replay& run = goldRun(1);
    writeBytes(ReplayLibrary::goldFile(dir.path, 1), encode(run));
    const double gold = data::findLevel(1)->medals.gold / 1000.0;
    struct Case {
        const char* ghostsOn;
        const char* goldGhost;
        bool drives;
    };
    for (const Case& c : {Case{"", "", false}, Case{"", "True", true}, Case{"True", "False", false},
                          Case{"False", "True", false}}) {
        SCOPED_TRACE(std::string("GhostsOn=") + c.ghostsOn + " GoldGhost=" + c.goldGhost);
        replaytest::resetStatics();
        eng::Engine engine;
        replay::registerRecordedGame(engine);
        ReplayLibrary::install(engine, dir.path);
        if (*c.ghostsOn) engine.prefs().setString(keys::GhostsOn, c.ghostsOn);
        if (*c.goldGhost) engine.prefs().setString(keys::GoldGhost, c.goldGhost);
        LockingManagementMountain::LevelNumberM = 1;
        engine.loadSceneNow(content::GamePlayScene);
        engine.runFrames(2);
        engine.first<ReplayLibrary>()->flush();
        engine.runFrames(2);
        GhostCar* ghost = nullptr;
        for (GhostCar* g : engine.all<GhostCar>())
            if (g->run == GhostCar::Run::Gold) ghost = g;
        ASSERT_NE(ghost, nullptr);
        EXPECT_EQ(ghost->driving(), c.drives);
        if (!c.drives) continue;
        ASSERT_NE(ghost->model(), nullptr);
        EXPECT_EQ(ghost->model()->name, "Gold Ghost");
        // Half a second before the gold time on the level's clock the ghost's run has not finished;
        // half a second after, it has.
        while (!engine.first<GameMaster>()->clockStarted())
            engine.frame(1.0f / 60.0f);
        engine.runGameSeconds(gold - 0.5 - engine.first<GameMaster>()->timeDriven());
        EXPECT_FALSE(ghost->runOver());
        engine.runGameSeconds(1.0);
        EXPECT_TRUE(ghost->runOver());
    }
    replaytest::resetStatics();
}

// The settings' switch goes round best run, best run and gold, off, and keeps the choice in the store.
TEST(GoldRun, TheSettingsSwitchChoosesTheGhostsAndKeepsTheChoice) {
    replaytest::resetStatics();
    eng::Engine engine;
    replay::registerRecordedGame(engine);
    engine.loadSceneNow(content::MainMenuScene);
    engine.runFrames(2);
    auto* menu = engine.first<MenuManager>();
    ASSERT_NE(menu, nullptr);
    menu->setting->setActive(true);
    engine.runFrames(1);
    auto* ghosts = engine.first<GhostsButton>();
    ASSERT_NE(ghosts, nullptr);
    ASSERT_TRUE(ghosts->label);
    struct Step {
        const char* label;
        const char* ghostsOn;
        const char* goldGhost;
    };
    const Step steps[] = {{"Ghosts: best run and gold", "True", "True"},
                          {"Ghosts: off", "False", "False"},
                          {"Ghosts: best run", "True", "False"}};
    EXPECT_EQ(ghosts->label->text, "Ghosts: best run");
    for (const Step& s : steps) {
        ASSERT_TRUE(eng::pressButton(engine, "GhostsButton"));
        EXPECT_EQ(ghosts->label->text, s.label);
        EXPECT_EQ(engine.prefs().getString(keys::GhostsOn), s.ghostsOn);
        EXPECT_EQ(engine.prefs().getString(keys::GoldGhost), s.goldGhost);
    }
    replaytest::resetStatics();
}
