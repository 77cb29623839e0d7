#include "app/CommandLine.h"
#include "platform/adnet/AdSimulatorSettings.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

TEST(CommandLine, ParsesEveryOptionAndRefusesBadOnes) {
    {
        CommandLine v;
        EXPECT_FALSE(CommandLine::parse({"--verbose"}, v));
        EXPECT_TRUE(v.verbose);
        CommandLine quiet;
        EXPECT_FALSE(CommandLine::parse({}, quiet));
        EXPECT_FALSE(quiet.verbose) << "a window's terminal shows warnings and errors by default";
    }
    CommandLine c;
    EXPECT_FALSE(CommandLine::parse({"--headless", "--level", "5", "--vehicle", "2", "--seed", "9",
                                     "--frames", "10", "--seconds", "2.5", "--data-dir", "/tmp/x"},
                                    c));
    EXPECT_TRUE(c.headless);
    EXPECT_EQ(*c.level, 5);
    EXPECT_EQ(*c.vehicle, 2);
    EXPECT_EQ(*c.seed, 9u);
    EXPECT_EQ(*c.frames, 10);
    EXPECT_DOUBLE_EQ(*c.seconds, 2.5);
    EXPECT_EQ(*c.dataDir, "/tmp/x");
    CommandLine own;
    EXPECT_FALSE(
        CommandLine::parse({"--level-file", "mine.json", "--record", "run.orr", "--no-autopilot"}, own));
    EXPECT_EQ(*own.levelFile, "mine.json");
    EXPECT_FALSE(own.level) << "the file's level is numbered when it is read";
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"--level"},
        {"--level", "0"},
        {"--level", "x"},
        {"--vehicle", "5"},
        {"--frames", "-1"},
        {"--seconds", "soon"},
        {"--data-dir", ""},
        {"--seed", "-3"},
        // Past the garage drive (29), up to where the number no longer fits.
        {"--level", "30"},
        {"--level", "2147483647"},
        {"--level", "2147483648"},
        {"--level", "-1"},
        // A level file chooses the level itself.
        {"--level-file"},
        {"--level-file", ""},
        {"--level", "3", "--level-file", "mine.json"},
        {"--level-file", "mine.json", "--replay", "run.orr"}};
    for (const auto& args : bad) {
        CommandLine d;
        auto error = CommandLine::parse(args, d);
        ASSERT_TRUE(error.has_value()) << args[0];
        EXPECT_EQ(error->find('\n'), std::string::npos) << "one line";
    }
}

#ifdef OFFROAD_BINARY
namespace {
int exitCode(const std::string& args) {
    std::string cmd = std::string(OFFROAD_BINARY) + " " + args + " >/dev/null 2>&1";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

TEST(CommandLine, TheProgramExitsWithTwoOnBadArgumentsAndZeroOnHelp) {
    EXPECT_EQ(exitCode("--no-such-option"), 2);
    EXPECT_EQ(exitCode("--level"), 2);
    EXPECT_EQ(exitCode("--help"), 0);
    EXPECT_EQ(exitCode("--version"), 0);
}
#endif

#ifdef OFFROAD_BINARY
namespace {
struct GameRun {
    int code = -1;
    std::string out;
};
// `redirect` is shell text after the command (the test's own, fixed strings).
GameRun runGame(const std::string& args, const std::string& redirect = "2>&1") {
    GameRun r;
    const std::string cmd = std::string(OFFROAD_BINARY) + " " + args + " " + redirect;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    const int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::filesystem::path freshDir(const char* name) {
    auto dir =
        std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
    // A folder left by an earlier process with the same id is removed, so no old saves are picked
    // up.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}
} // namespace

TEST(CommandLine, FramesAndSecondsBoundALevelRun) {
    const auto dir = freshDir("level-frames");
    const GameRun frames = runGame("--level 1 --frames 30 --data-dir " + dir.string());
    EXPECT_EQ(frames.code, 1) << "stopped before the finish: not won\n" << frames.out;
    EXPECT_NE(frames.out.find("Ran 30 frames"), std::string::npos) << frames.out;
    // Fewer frames than the start of the level takes: it does not drive on to the finish.
    const GameRun one = runGame("--level 1 --frames 1 --data-dir " + dir.string());
    EXPECT_EQ(one.code, 1) << one.out;
    EXPECT_NE(one.out.find("Level 1 not finished"), std::string::npos) << one.out;
    const GameRun seconds = runGame("--level 1 --seconds 2 --data-dir " + dir.string());
    EXPECT_EQ(seconds.code, 1) << seconds.out;
    EXPECT_NE(seconds.out.find("Stopped by --frames / --seconds"), std::string::npos) << seconds.out;
    std::filesystem::remove_all(dir);
}

TEST(CommandLine, AReportThatCannotBeWrittenIsAFailure) {
    // Writes to /dev/full fail as if the disk were full; systems without that device skip this
    // part.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_NE(runGame("--help", ">/dev/full 2>/dev/null").code, 0);
        const auto dir = freshDir("report-full");
        EXPECT_NE(runGame("--level 1 --frames 10 --data-dir " + dir.string(), ">/dev/full 2>/dev/null").code,
                  0);
        std::filesystem::remove_all(dir);
    }
    // The redirect starts the program with standard output closed, so even one version line has
    // nowhere to go.
    EXPECT_NE(runGame("--version", ">&- 2>/dev/null").code, 0);
}

TEST(CommandLine, TheReportTellsWhatHappenedToTheSaves) {
    // A damaged file: the store's start-up line and the notice are in the report.
    const auto dir = freshDir("report-saves");
    { std::ofstream(dir / "prefs.db") << std::string(8192, 'x'); }
    // The 8192 bytes are already in the file: the temporary stream closed, and so flushed, at the
    // end of its statement.
    GameRun r = runGame("--level 1 --frames 10 --data-dir " + dir.string());
    EXPECT_NE(r.out.find("moved it to"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Notice: The save file was damaged"), std::string::npos) << r.out;
    EXPECT_EQ(r.code, 1) << "not won, and the saves reached the new file";

    // Another copy of the game holds the folder: nothing is saved, the report says so, exit 3.
    const int held = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    // The lock belongs to this open of the folder, so the game is shut out even though the test
    // started it. LOCK_NB makes a taken lock fail at once instead of hanging the test, and the
    // descriptor stays open until the run is over because closing it gives the lock up.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    r = runGame("--level 1 --vehicle 3 --frames 10 --data-dir " + dir.string()); // a choice to save
    ::close(held);
    EXPECT_EQ(r.code, 3) << r.out;
    EXPECT_NE(
        r.out.find("Notice: Progress cannot be saved: another copy of the game is using the same saves"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Progress was not saved"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("could not be written to"), std::string::npos) << "the closing line is reported\n"
                                                                        << r.out;
    std::filesystem::remove_all(dir);
}
namespace {
// The report's lines of a headless run, "[ time] text".
std::vector<std::pair<double, std::string>> report(const std::string& args) {
    std::vector<std::pair<double, std::string>> lines;
    FILE* p = ::popen((std::string(OFFROAD_BINARY) + " " + args + " 2>/dev/null").c_str(), "r");
    if (!p) return lines;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) {
        double t = 0;
        int used = 0;
        // %n stores how many characters were read but is not part of sscanf's count, so used stays
        // 0 when the closing bracket is missing; hence both checks. For "[ 12.50] Level 1", t is
        // 12.5 and used is 9, so the text starts at "Level".
        if (std::sscanf(buf, "[%lf] %n", &t, &used) == 1 && used > 0) {
            std::string text(buf + used);
            if (!text.empty() && text.back() == '\n') text.pop_back();
            lines.emplace_back(t, text);
        }
    }
    ::pclose(p);
    return lines;
}
} // namespace

// The interstitial of the level button still covers the level when it loads: the level waits under
// it, as a game does whose screen an ad has taken, and its start lights and clock begin once it is
// gone. The report's times are game time, so none passes between the level's load and the close.
TEST(CommandLine, TheHeadlessReportHoldsALevelUnderItsAdAndSaysWhenTheClockStarted) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("offroad-report-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    auto lines = report("--headless --data-dir " + dir.string());
    fs::remove_all(dir);
    double shown = -1, closed = -1, levelStart = -1, clockStarted = -1;
    for (auto& [t, text] : lines) {
        if (text == "Advertisement on screen: AdNetworkA Interstitial" && shown < 0) shown = t;
        if (text == "Advertisement closed" && shown >= 0 && closed < 0) closed = t;
        if (text.rfind("Level 1 in", 0) == 0) levelStart = t;
        if (text.rfind("Clock started", 0) == 0 && clockStarted < 0) clockStarted = t;
    }
    ASSERT_GE(shown, 0) << "the level button's ad break shows an interstitial";
    ASSERT_GE(closed, 0);
    ASSERT_GE(clockStarted, 0) << "the report says when the clock started";
    EXPECT_LT(shown, levelStart);
    EXPECT_NEAR(closed, levelStart, 0.02) << "no game time passes under the ad";
    EXPECT_NEAR(clockStarted - closed, 3.0, 0.05) << "3, 2, 1, go once the ad is gone";
}

// With nobody driving the level ends on its limit, to the frame, and the time driven is the limit.
TEST(CommandLine, AHeadlessLevelNobodyDrivesEndsOnItsLimit) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("offroad-limit-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    auto lines = report("--headless --level 1 --no-autopilot --data-dir " + dir.string());
    fs::remove_all(dir);
    double started = -1, over = -1, driven = -1;
    for (auto& [t, text] : lines) {
        if (text.rfind("Clock started", 0) == 0) started = t;
        if (text == "Panel: GameOverPanel") over = t;
        std::sscanf(text.c_str(), "Level 1 lost after %lf s driven", &driven);
    }
    ASSERT_GE(started, 0);
    ASSERT_GE(over, 0);
    EXPECT_NEAR(over - started, 45.0, 1.0 / 60.0 + 0.005) << "within a frame of the limit";
    EXPECT_NEAR(driven, 45.0, 1.0 / 60.0);
}

// The best time the game keeps is the report's time driven, to the millisecond.
TEST(CommandLine, AHeadlessWinKeepsTheReportsTimeAsTheBestTime) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("offroad-best-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    auto lines = report("--headless --level 1 --data-dir " + dir.string());
    fs::remove_all(dir);
    double won = -1;
    long best = -1;
    for (auto& [t, text] : lines) {
        std::sscanf(text.c_str(), "Level 1 won after %lf s driven", &won);
        if (auto at = text.find("BestTimeMs1="); at != std::string::npos)
            best = std::stol(text.substr(at + 12));
    }
    ASSERT_GT(won, 0) << "the level is won";
    ASSERT_GT(best, 0) << "and its best time reported";
    EXPECT_EQ(best, std::lround(won * 1000.0));
}
#endif

TEST(CommandLine, ErrorsShowTheValueOnOneLineAndEndlessRunsAreRefused) {
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {{"--level", "1\n2"}, "--level needs a level number 1-29, not '1\\n2'"},
        {{"--bogus\x1b[2J"}, "unknown option '--bogus\\x1b[2J' (try --help)"},
        {{"--seconds", "inf"}, "--seconds needs a number of seconds up to 1000000, not 'inf'"},
        {{"--seconds", "1e308"}, "--seconds needs a number of seconds up to 1000000, not '1e308'"},
        {{"--frames", "9223372036854775807"},
         "--frames needs a whole number of frames up to 100000000, not '9223372036854775807'"},
        {{"--seed", std::string(200, 'x')},
         "--seed needs a whole number, not '" + std::string(60, 'x') + "...'"},
    };
    for (const Case& c : cases) {
        CommandLine cmd;
        auto error = CommandLine::parse(c.args, cmd);
        ASSERT_TRUE(error) << c.line;
        EXPECT_EQ(error->find('\n'), std::string::npos);
        EXPECT_EQ(*error, c.line);
    }
    CommandLine ok;
    EXPECT_FALSE(CommandLine::parse({"--seconds", "1000000", "--frames", "100000000"}, ok));
}
