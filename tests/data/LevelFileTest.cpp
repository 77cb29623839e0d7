#include "data/LevelFile.h"
#include "data/Names.h"
#include "data/SchemaCheck.h"

#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

using namespace data;
using nlohmann::json;

namespace {

std::string shippedText(std::string_view name) {
    for (const LevelFileText& f : shippedLevelFiles())
        if (f.name == name) return std::string(f.bytes);
    ADD_FAILURE() << "no shipped file " << name;
    return "{}";
}

} // namespace

// Every shipped file keeps the schema, is read without a refusal, and holds the values the game's
// description gives each level: its scene, first waypoint and time limit.
TEST(LevelFiles, EveryShippedFileKeepsTheSchemaAndHoldsTheDescribedLevel) {
    const SchemaCheck schema(levelSchema());
    ASSERT_TRUE(levelSchema().is_object()) << "the schema is not JSON";
    int files = 0;
    for (const LevelFileText& f : shippedLevelFiles()) {
        if (f.name == "level.schema.json") continue;
        ++files;
        SCOPED_TRACE(std::string(f.name));
        const json doc = json::parse(f.bytes, nullptr, false);
        ASSERT_FALSE(doc.is_discarded());
        EXPECT_EQ(schema.firstProblem(doc), std::nullopt);
        LevelFileResult r = readLevelFile(f.name, f.bytes);
        EXPECT_TRUE(r.level.has_value()) << r.refusal;
    }
    EXPECT_EQ(files, int(levels().size()));
    for (const std::string& line : levelFileRefusals())
        ADD_FAILURE() << line;

    struct Described {
        int level;
        const char* scene;
        int firstWaypoint, minutes, seconds;
    };
    const char* H = scene::GamePlay;
    const char* M = scene::Challenge;
    for (Described d :
         {Described{1, H, 4, 0, 45}, {2, H, 12, 1, 0},    {3, H, 22, 1, 30},  {4, H, 35, 2, 0},
          {5, H, 49, 1, 30},         {6, H, 56, 1, 15},   {7, H, 62, 2, 0},   {8, H, 81, 4, 0},
          {9, H, 102, 2, 30},        {10, H, 115, 3, 0},  {11, H, 128, 3, 0}, {12, H, 151, 3, 0},
          {13, H, 0, 3, 0},          {14, H, 12, 2, 0},   {15, M, 92, 2, 0},  {16, M, 111, 2, 30},
          {17, M, 121, 3, 0},        {18, M, 127, 3, 30}, {19, M, 0, 2, 30},  {20, M, 0, 3, 30},
          {21, M, 31, 4, 0},         {22, M, 57, 4, 30},  {23, M, 84, 4, 30}, {24, M, 92, 3, 0},
          {25, M, 111, 3, 0},        {26, M, 121, 2, 30}, {27, M, 127, 5, 0}, {28, M, 0, 8, 0},
          {29, H, 0, 9, 0}}) {
        SCOPED_TRACE("level " + std::to_string(d.level));
        const Level* l = findLevel(d.level);
        ASSERT_NE(l, nullptr);
        EXPECT_STREQ(sceneName(l->kind), d.scene);
        EXPECT_EQ(l->firstWaypoint, d.firstWaypoint);
        EXPECT_EQ(l->minutes, d.minutes);
        EXPECT_EQ(l->seconds, d.seconds);
        EXPECT_EQ(l->local, d.level <= 14 ? d.level : d.level <= 28 ? d.level - 14 : 15);
        EXPECT_EQ(l->showsArrow, d.level == 19);
        EXPECT_EQ(l->garage, d.level == 29);
        EXPECT_EQ(l->file,
                  "data/levels/" + std::string(d.level < 10 ? "0" : "") + std::to_string(d.level) + ".json");
    }
}

// A file broken in one field is refused with one line naming the file, that field and why.
TEST(LevelFiles, ABrokenFileIsRefusedInOneLineNamingItsField) {
    struct Case {
        const char* what;
        std::function<void(json&)> breakIt;
        const char* line;
    };
    const Case cases[] = {
        {"no limit", [](json& j) { j.erase("time_limit"); }, "mine.json: time_limit: missing"},
        {"seconds past a minute", [](json& j) { j["time_limit"]["seconds"] = 75; },
         "mine.json: time_limit.seconds: 75 is more than 59"},
        {"a limit of nothing",
         [](json& j) {
             j["time_limit"] = {{"minutes", 0}, {"seconds", 0}};
         },
         "mine.json: time_limit: 0 minutes 0 seconds leaves no time to drive"},
        {"a scene that is not a driving one", [](json& j) { j["scene"] = "Hill"; },
         "mine.json: scene: \"Hill\" is not one of \"GamePlay\", \"Challenge\""},
        {"a waypoint written as text", [](json& j) { j["first_waypoint"] = "4"; },
         "mine.json: first_waypoint: should be a whole number, is a string"},
        {"a waypoint with a fraction", [](json& j) { j["first_waypoint"] = 4.5; },
         "mine.json: first_waypoint: should be a whole number, is a number"},
        {"a waypoint past the hills' route", [](json& j) { j["first_waypoint"] = 160; },
         "mine.json: first_waypoint: 160 is past the end of GamePlay's route (152 waypoints, from 0)"},
        {"a negative local index", [](json& j) { j["local"] = -1; }, "mine.json: local: -1 is less than 1"},
        {"a misspelt field", [](json& j) { j["frist_waypoint"] = 4; },
         "mine.json: frist_waypoint: not a field of a level"},
        {"a misspelt route field", [](json& j) { j["route"]["leadin"] = 2; },
         "mine.json: route.leadin: not a field here"},
        {"no checkpoints", [](json& j) { j["route"]["checkpoints"] = 0; },
         "mine.json: route.checkpoints: 0 is less than 1"},
        {"an unknown start", [](json& j) { j["route"]["start"] = "backwards"; },
         "mine.json: route.start: \"backwards\" is not one of \"forwards\", \"from_hill\""},
        {"a colour of two parts",
         [](json& j) {
             j["look"]["ground_tint"] = {1.0, 0.9};
         },
         "mine.json: look.ground_tint: has 2 entries, fewer than 3"},
        {"a colour part out of range",
         [](json& j) {
             j["look"]["ground_tint"] = {1.0, 9.0, 0.9};
         },
         "mine.json: look.ground_tint[1]: 9.0 is more than 2"},
        {"an unknown season", [](json& j) { j["look"]["season"] = "winter"; },
         "mine.json: look.season: \"winter\" is not one of \"spring\", \"summer\", \"autumn\", \"snow\""},
        {"a lake given twice",
         [](json& j) {
             j["look"]["lakes_with_water"] = {1, 1};
         },
         "mine.json: look.lakes_with_water: holds 1 twice"},
        {"the destination on the start", [](json& j) { j["destination_entry"] = j["spawn_entry"]; },
         "mine.json: destination_entry: the same as spawn_entry"},
        {"silver faster than gold", [](json& j) { j["medals"]["silver_ms"] = 1000; },
         "mine.json: medals.silver_ms: faster than gold_ms"},
        {"bronze past the limit", [](json& j) { j["medals"]["bronze_ms"] = 46000; },
         "mine.json: medals.bronze_ms: 46000 is past the time limit of 45 s"},
        {"a newer format", [](json& j) { j["format"] = 2; }, "mine.json: format: 2 is more than 1"},
        {"a list, not a level", [](json& j) { j = json::array({1}); },
         "mine.json: (the file): should be an object, is a list"},
    };
    const json level1 = json::parse(shippedText("01.json"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json broken = level1;
        c.breakIt(broken);
        LevelFileResult r = readLevelFile("mine.json", broken.dump(2));
        EXPECT_FALSE(r.level.has_value());
        EXPECT_EQ(r.refusal, c.line);
        EXPECT_EQ(r.refusal.find('\n'), std::string::npos);
    }
}

TEST(LevelFiles, TextThatIsNotJsonIsRefusedWithItsLine) {
    LevelFileResult r = readLevelFile("mine.json", "{\n  \"number\": 1,\n  \"scene\": \n}\n");
    EXPECT_FALSE(r.level.has_value());
    EXPECT_EQ(r.refusal.rfind("mine.json: line 4, column 1: ", 0), 0u) << r.refusal;
    EXPECT_NE(r.refusal.find("(not JSON)"), std::string::npos) << r.refusal;
    EXPECT_EQ(r.refusal.find('\n'), std::string::npos);
    EXPECT_FALSE(readLevelFile("empty.json", "").level.has_value());
}

// A set with broken files plays on with the others: the broken one, a second file of the same
// number, a second file of a scene's local index and a garage drive that does not come last are each
// refused in one line, and the rest are read in number order.
TEST(LevelFiles, ASetPlaysOnWithTheFilesItDidNotRefuse) {
    auto with = [](std::string_view name, std::function<void(json&)> change) {
        json j = json::parse(shippedText(name));
        change(j);
        return j.dump();
    };
    const std::string texts[] = {
        shippedText("02.json"),
        with("01.json", [](json& j) { j["time_limit"]["minutes"] = "one"; }),
        shippedText("03.json"),
        with("04.json", [](json& j) { j["number"] = 2; }),
        with("05.json", [](json& j) { j["local"] = 3; }),
        with("29.json", [](json& j) { j["number"] = 10; }),
        shippedText("15.json"),
    };
    const char* names[] = {"b.json", "a.json", "c.json", "d.json", "e.json", "f.json", "g.json"};
    std::vector<LevelFileText> files;
    for (std::size_t i = 0; i < std::size(texts); ++i)
        files.push_back({names[i], texts[i]});
    LevelSet set = readLevelSet(files, "mine/");
    std::vector<int> numbers;
    for (const Level& l : set.levels)
        numbers.push_back(l.number);
    EXPECT_EQ(numbers, (std::vector<int>{2, 3, 15}));
    EXPECT_EQ(set.refusals, (std::vector<std::string>{
                                "mine/a.json: time_limit.minutes: should be a whole number, is a string",
                                "mine/d.json: number: 2 is also mine/b.json's",
                                "mine/e.json: local: 3 in GamePlay is also mine/c.json's",
                                "mine/f.json: number: the garage drive's 10 must follow every level's (15)",
                            }));
}
