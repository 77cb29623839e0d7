// Something other than a replay where a replay should be: a folder, a device that never ends, nothing.
// The game says so in one line and goes on; it never aborts or reads for ever.
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

#ifdef OFFROAD_BINARY
namespace {

struct Outcome {
    int code;
    std::string out;
};
Outcome offroad(const std::string& args) {
    std::string cmd = std::string(OFFROAD_BINARY) + " " + args + " 2>/dev/null";
    Outcome r{-1, {}};
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            r.out.append(buf, n);
        int status = pclose(p);
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return r;
}

fs::path freshDir(const std::string& name) {
    auto dir = fs::temp_directory_path() / ("replayfiles_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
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
