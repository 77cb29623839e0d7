// Something other than a replay where a replay should be: a folder, a device that never ends, nothing.
// The game says so in one line and goes on; it never aborts or reads for ever.
#include "RunGame.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;

#ifdef OFFROAD_BINARY
namespace {

using Outcome = apptest::GameRun;
Outcome offroad(const std::string& args) {
    return apptest::runGame(args);
}

fs::path freshDir(const std::string& name) {
    return apptest::freshDir("replayfiles_", name);
}

} // namespace

TEST(ReplayFiles, WhatIsNoReplayFileIsRefusedInOneLine) {
    auto dir = freshDir("refused");
    fs::create_directories(dir / "folder.orr");
    struct Case {
        std::string path, why;
    };
    for (const Case& c :
         {Case{(dir / "folder.orr").string(), "it is not a file"}, Case{"/dev/zero", "it is not a file"},
          Case{(dir / "missing.orr").string(), "there is no such file"}}) {
        SCOPED_TRACE(c.path);
        Outcome r = offroad("--headless --replay " + c.path + " --data-dir " + (dir / "data").string());
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "Replay " + c.path + " refused: " + c.why + "\n");
    }
    fs::remove_all(dir);
}

TEST(ReplayFiles, AFolderWhereTheBestRunIsKeptLeavesTheLevelPlayable) {
    auto dir = freshDir("best");
    fs::create_directories(dir / "replays" / "best-L01.orr");
    Outcome r = offroad("--headless --level 1 --data-dir " + dir.string());
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Level 1 won"), std::string::npos) << r.out;
    fs::remove_all(dir);
}
#endif
