#include "data/LevelFile.h"
#include "data/Names.h"
#include "data/SchemaCheck.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <span>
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

// A copy of `base` broken as each case says is refused with the case's line, and one line only.
struct BrokenCase {
    const char* what;
    std::function<void(json&)> breakIt;
    const char* line;
};
void expectRefusals(const json& base, std::span<const BrokenCase> cases) {
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        json broken = base;
        c.breakIt(broken);
        LevelFileResult r = readLevelFile("mine.json", broken.dump(2));
        EXPECT_FALSE(r.level.has_value());
        EXPECT_EQ(r.refusal, c.line);
        EXPECT_EQ(r.refusal.find('\n'), std::string::npos);
    }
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
    const BrokenCase cases[] = {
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
    expectRefusals(level1, cases);
}

// Every level of the selection drives a road of its own, with features along the stretch it drives
// and a stretch a player remembers it by, named in its file; the mountains have kickers or drops.
TEST(LevelFiles, EveryLevelHasItsOwnRouteFeaturesAndARememberedStretch) {
    for (int number = 1; number <= lastLevel(); ++number) {
        SCOPED_TRACE("level " + std::to_string(number));
        const Level& l = *findLevel(number);
        const LevelGround& g = l.ground;
        ASSERT_TRUE(g.own());
        ASSERT_FALSE(g.remembered.empty());
        EXPECT_GE(g.remembered[0].name.size(), 5u);
        const int n = routeWaypoints(l.kind);
        const int start = l.firstWaypoint - (l.route == RouteShape::Forwards ? l.leadIn : 0);
        auto within = [&](float wp) {
            float from = std::fmod(wp - float(start) + float(n), float(n));
            return from >= 0.0f && from <= float(l.leadIn + l.checkpoints + 1);
        };
        bool crest = false, throws = false;
        for (const RouteFeature& f : g.features) {
            EXPECT_TRUE(within(f.atWaypoint)) << "a feature at waypoint " << f.atWaypoint << " off the drive";
            crest = crest || f.kind == FeatureKind::Crest;
            throws = throws || f.kind == FeatureKind::Kicker || f.kind == FeatureKind::Drop;
        }
        EXPECT_TRUE(crest);
        if (l.kind == DrivingKind::Mountains) {
            EXPECT_TRUE(throws);
        }
        for (const Stretch& r : g.remembered)
            EXPECT_TRUE(within(float(r.fromWaypoint)) && within(float(r.toWaypoint))) << r.name;
    }
}

// A level's own ground broken in one field is refused in one line naming the file, the field and why.
TEST(LevelFiles, ABrokenRouteOrFeatureIsRefusedInOneLineNamingItsField) {
    const json feature = {{"kind", "crest"}, {"at_waypoint", 10}, {"length", 44}, {"size", 2.2}};
    const BrokenCase cases[] = {
        {"too few points",
         [](json& j) {
             j["route"]["points"] = json::array({{0, 0}, {100, 0}, {100, 100}});
         },
         "mine.json: route.points: has 3 entries, fewer than 8"},
        {"a point past the border",
         [](json& j) {
             j["route"]["points"][2] = {900.0, 10.0};
         },
         "mine.json: route.points[2][0]: 900.0 is more than 800"},
        {"a point of three numbers",
         [](json& j) {
             j["route"]["points"][1] = {1.0, 2.0, 3.0};
         },
         "mine.json: route.points[1]: has 3 entries, more than 2"},
        {"a line too short for its waypoints",
         [](json& j) {
             json pts = json::array();
             for (int i = 0; i < 12; ++i)
                 pts.push_back({30.0 * std::cos(i * 0.5236), 30.0 * std::sin(i * 0.5236)});
             j["route"]["points"] = pts;
         },
         "mine.json: route.points: the line is 186 m round, too short for 152 waypoints 10 m apart"},
        {"two points on one spot", [](json& j) { j["route"]["points"][5] = j["route"]["points"][4]; },
         "mine.json: route.points[4]: less than 1 m from the next point"},
        {"a road too narrow", [](json& j) { j["route"]["half_width"] = 2; },
         "mine.json: route.half_width: 2 is less than 4"},
        {"banking like a wall", [](json& j) { j["route"]["banking"] = 0.5; },
         "mine.json: route.banking: 0.5 is more than 0.15"},
        {"an unknown feature", [&](json& j) { j["features"][0]["kind"] = "loop"; },
         "mine.json: features[0].kind: \"loop\" is not one of \"crest\", \"dip\", \"kicker\", \"drop\", "
         "\"ford\", \"pass\", \"hairpin\""},
        {"a feature past the route", [&](json& j) { j["features"][0]["at_waypoint"] = 170; },
         "mine.json: features[0].at_waypoint: 170 is past the end of the route (152 waypoints, from 0)"},
        {"a feature with no size", [&](json& j) { j["features"][0].erase("size"); },
         "mine.json: features[0].size: missing"},
        {"a pass wider than the road",
         [&](json& j) {
             j["features"][0]["kind"] = "pass";
             j["features"][0]["size"] = 9;
         },
         "mine.json: features[0].size: a pass narrows the road, to less than its half width of 7 m"},
        {"a ford deep as a lake",
         [&](json& j) {
             j["features"][0]["kind"] = "ford";
             j["features"][0]["size"] = 2;
         },
         "mine.json: features[0].size: a ford's water stands at most 1 m over the road"},
        {"features without a road of its own", [&](json& j) { j["route"].erase("points"); },
         "mine.json: features: need route.points, the level's own road"},
        {"zones out of order",
         [](json& j) {
             j["zones"] = json::array({{{"from_waypoint", 0}, {"scenery", "forest"}},
                                       {{"from_waypoint", 40}, {"scenery", "meadow"}},
                                       {{"from_waypoint", 20}, {"scenery", "ridge"}}});
         },
         "mine.json: zones[2].from_waypoint: not after the zone before it"},
        {"an unknown scenery", [](json& j) { j["zones"][0]["scenery"] = "desert"; },
         "mine.json: zones[0].scenery: \"desert\" is not one of \"forest\", \"meadow\", \"lakeside\", "
         "\"ridge\", \"snowfield\""},
        {"a stretch with no name", [](json& j) { j["remembered"][0].erase("name"); },
         "mine.json: remembered[0].name: missing"},
        {"a stretch past the route", [](json& j) { j["remembered"][0]["to_waypoint"] = 190; },
         "mine.json: remembered[0].to_waypoint: 190 is past the end of the route (152 waypoints, from 0)"},
    };
    json level1 = json::parse(shippedText("01.json"));
    level1["features"][0] = feature;
    expectRefusals(level1, cases);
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
