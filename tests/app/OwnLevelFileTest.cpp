// A level file of the player's own, played with --level-file: the example beside the shipped levels is
// won headless and its best time is kept apart from the table's levels; a broken file is refused in one
// line and the game exits 2.
#include "../service/ServerProcess.h"
#include "RunGame.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <string>

namespace fs = std::filesystem;

#if defined(OFFROAD_BINARY) && defined(OFFROAD_SOURCE_DIR)
namespace {

struct Outcome {
    int code = -1;
    std::string out, err;
};

Outcome offroad(const std::string& args, const fs::path& dir) {
    const fs::path err = dir / "stderr.txt";
    apptest::GameRun run = apptest::runGame(args, err);
    return {run.code, run.out, svctest::slurp(err)};
}

fs::path freshDir(const std::string& name) {
    return apptest::freshDir("ownlevel_", name);
}

// The store's keys that start with `prefix`.
std::vector<std::string> keysLike(const fs::path& db, const std::string& prefix) {
    std::vector<std::string> out;
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, "SELECT key FROM prefs WHERE substr(key, 1, ?1) = ?2", -1, &st, nullptr) ==
            SQLITE_OK) {
            sqlite3_bind_int(st, 1, int(prefix.size()));
            sqlite3_bind_text(st, 2, prefix.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW)
                out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return out;
}

const std::string kExample = std::string(OFFROAD_SOURCE_DIR) + "/data/levels/extra/evening-pass.json";

} // namespace

TEST(OwnLevelFile, TheExampleIsWonHeadlessAndItsBestTimeIsKeptApart) {
    auto dir = freshDir("example");
    Outcome r =
        offroad("--headless --level-file " + kExample + " --data-dir " + (dir / "data").string(), dir);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Level file " + kExample + ", played as level 100"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Level 100 won after"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("50 checkpoints"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Board "), std::string::npos) << "an own level has no board:\n" << r.out;
    EXPECT_EQ(keysLike(dir / "data" / "prefs.db", "OwnBestTimeMs").size(), 1u);
    EXPECT_TRUE(keysLike(dir / "data" / "prefs.db", "BestTimeMs").empty()) << "kept among the table's levels";
    fs::remove_all(dir);
}

TEST(OwnLevelFile, ABrokenFileIsRefusedInOneLineAndTheGameExitsTwo) {
    auto dir = freshDir("broken");
    const nlohmann::json example = nlohmann::json::parse(svctest::slurp(kExample));
    struct Case {
        const char* name;
        std::string text;
        std::string line; // after "offroad: <file>: "
    };
    auto with = [&](const char* pointer, nlohmann::json value) {
        nlohmann::json j = example;
        j[nlohmann::json::json_pointer(pointer)] = std::move(value);
        return j.dump(2);
    };
    const Case cases[] = {
        {"limit.json", with("/time_limit/seconds", 99), "time_limit.seconds: 99 is more than 59"},
        {"scene.json", with("/scene", "Moon"), "scene: \"Moon\" is not one of \"GamePlay\", \"Challenge\""},
        {"garage.json", with("/garage_drive", true),
         "garage_drive: a level file of a player's own is never the garage drive"},
        {"hill.json", with("/route/start", "from_hill"), "route.start: Challenge has its hill start already"},
        {"text.json", "not a level", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.name;
        std::ofstream(file) << c.text;
        Outcome r = offroad(
            "--headless --level-file " + file.string() + " --data-dir " + (dir / "data").string(), dir);
        if (c.line.empty()) { // not JSON: the parser's line and column
            EXPECT_EQ(r.code, 2);
            EXPECT_EQ(r.err.rfind("offroad: " + file.string() + ": line 1, column 2: ", 0), 0u) << r.err;
        } else {
            EXPECT_EQ(r.code, 2);
            EXPECT_EQ(r.err, "offroad: " + file.string() + ": " + c.line + "\n");
        }
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    Outcome missing = offroad("--headless --level-file " + (dir / "none.json").string(), dir);
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(missing.err,
              "offroad: " + (dir / "none.json").string() + ": (the file): not a file that can be read\n");
    fs::remove_all(dir);
}
#endif
