#include "data/LevelFile.h"
#include "data/Names.h"
#include "data/SchemaCheck.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

namespace data {

using nlohmann::json;

namespace {

constexpr std::string_view kSchemaName = "level.schema.json";

std::string_view schemaText() {
    for (const LevelFileText& f : shippedLevelFiles())
        if (f.name == kSchemaName) return f.bytes;
    return "{}";
}

// Where in the text a byte is, for a file that is not JSON at all.
int lineOf(std::string_view text, std::size_t byte) {
    return 1 + int(std::count(text.begin(), text.begin() + std::min(byte, text.size()), '\n'));
}

Rgb colour(const json& v) {
    return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
}

Season seasonOf(const std::string& name) {
    if (name == "spring") return Season::Spring;
    if (name == "autumn") return Season::Autumn;
    if (name == "snow") return Season::Snow;
    return Season::Summer;
}

LevelLook lookOf(const json& j) {
    LevelLook look;
    if (!j.is_object()) return look;
    look.hour = j.value("hour", look.hour);
    if (j.contains("season")) look.season = seasonOf(j["season"].get<std::string>());
    look.cloudCover = j.value("cloud_cover", look.cloudCover);
    look.haze = j.value("haze", look.haze);
    look.vegetation = j.value("vegetation", look.vegetation);
    if (j.contains("ground_tint")) look.groundTint = colour(j["ground_tint"]);
    if (j.contains("road_colour")) look.roadColor = colour(j["road_colour"]);
    look.snowLine = j.value("snow_line", look.snowLine);
    look.treeDensity = j.value("tree_density", look.treeDensity);
    look.rockDensity = j.value("rock_density", look.rockDensity);
    if (j.contains("lakes_with_water")) {
        look.lakes = 0;
        for (const json& i : j["lakes_with_water"])
            look.lakes |= 1u << i.get<unsigned>();
    }
    return look;
}

template <class E, std::size_t N>
E named(const std::string& word, const std::array<std::string_view, N>& words) {
    for (std::size_t i = 0; i < N; ++i)
        if (words[i] == word) return E(i);
    return E(0); // the schema allows only the words
}
constexpr std::array<std::string_view, 7> kFeatureWords{"crest", "dip",  "kicker", "drop",
                                                        "ford",  "pass", "hairpin"};
constexpr std::array<std::string_view, 5> kSceneryWords{"forest", "meadow", "lakeside", "ridge", "snowfield"};

LevelGround groundOf(const json& j) {
    LevelGround g;
    const json& route = j["route"];
    if (route.contains("points"))
        for (const json& p : route["points"])
            g.points.push_back({p[0].get<float>(), p[1].get<float>()});
    g.halfWidth = route.value("half_width", g.halfWidth);
    g.banking = route.value("banking", g.banking);
    for (const json& f : j.value("features", json::array()))
        g.features.push_back({named<FeatureKind>(f["kind"].get<std::string>(), kFeatureWords),
                              f["at_waypoint"].get<float>(), f["length"].get<float>(),
                              f["size"].get<float>()});
    for (const json& z : j.value("zones", json::array()))
        g.zones.push_back(
            {z["from_waypoint"].get<int>(), named<Scenery>(z["scenery"].get<std::string>(), kSceneryWords)});
    for (const json& r : j.value("remembered", json::array()))
        g.remembered.push_back(
            {r["name"].get<std::string>(), r["from_waypoint"].get<int>(), r["to_waypoint"].get<int>()});
    return g;
}

// The closed line through the points, as drawn straight between them: long enough to lay out its
// waypoints apart, short enough to fit its ground.
float polylineLength(const LevelGround& g) {
    float sum = 0;
    for (std::size_t i = 0; i < g.points.size(); ++i) {
        const auto& a = g.points[i];
        const auto& b = g.points[(i + 1) % g.points.size()];
        sum += std::hypot(b[0] - a[0], b[1] - a[1]);
    }
    return sum;
}

// What the schema cannot say of a level's own ground: "field: reason", or empty.
std::string problemWithGround(const Level& l) {
    const LevelGround& g = l.ground;
    const int n = routeWaypoints(l.kind);
    auto past = [&](const std::string& field, float wp) {
        return field + ": " + std::to_string(int(wp)) + " is past the end of the route (" +
               std::to_string(n) + " waypoints, from 0)";
    };
    if (!g.own()) {
        if (!g.features.empty()) return "features: need route.points, the level's own road";
        if (!g.remembered.empty()) return "remembered: need route.points, the level's own road";
        return {};
    }
    const float length = polylineLength(g);
    if (length < 10.0f * float(n))
        return "route.points: the line is " + std::to_string(int(length)) + " m round, too short for " +
               std::to_string(n) + " waypoints 10 m apart";
    for (std::size_t i = 0; i < g.points.size(); ++i) {
        const auto& a = g.points[i];
        const auto& b = g.points[(i + 1) % g.points.size()];
        if (std::hypot(b[0] - a[0], b[1] - a[1]) < 1.0f)
            return "route.points[" + std::to_string(i) + "]: less than 1 m from the next point";
    }
    for (std::size_t i = 0; i < g.features.size(); ++i) {
        const std::string field = "features[" + std::to_string(i) + "]";
        const RouteFeature& f = g.features[i];
        if (f.atWaypoint >= float(n)) return past(field + ".at_waypoint", f.atWaypoint);
        if (f.kind == FeatureKind::Pass && f.size >= g.halfWidth)
            return field + ".size: a pass narrows the road, to less than its half width of " +
                   std::to_string(int(g.halfWidth)) + " m";
        if (f.kind == FeatureKind::Ford && f.size > 1.0f)
            return field + ".size: a ford's water stands at most 1 m over the road";
    }
    for (std::size_t i = 0; i < g.zones.size(); ++i) {
        const std::string field = "zones[" + std::to_string(i) + "].from_waypoint";
        if (g.zones[i].fromWaypoint >= n) return past(field, float(g.zones[i].fromWaypoint));
        if (i == 0 && g.zones[i].fromWaypoint != 0) return field + ": the first zone starts at waypoint 0";
        if (i > 0 && g.zones[i].fromWaypoint <= g.zones[i - 1].fromWaypoint)
            return field + ": not after the zone before it";
    }
    for (std::size_t i = 0; i < g.remembered.size(); ++i) {
        const std::string field = "remembered[" + std::to_string(i) + "]";
        const Stretch& r = g.remembered[i];
        if (r.fromWaypoint >= n) return past(field + ".from_waypoint", float(r.fromWaypoint));
        if (r.toWaypoint >= n) return past(field + ".to_waypoint", float(r.toWaypoint));
    }
    return {};
}

Level levelOf(const json& j) {
    Level l{};
    l.number = j["number"].get<int>();
    l.kind = j["scene"].get<std::string>() == scene::Challenge ? DrivingKind::Mountains : DrivingKind::Hills;
    l.firstWaypoint = j["first_waypoint"].get<int>();
    l.minutes = j["time_limit"]["minutes"].get<int>();
    l.seconds = j["time_limit"]["seconds"].get<int>();
    l.local = j["local"].get<int>();
    l.spawnEntry = j["spawn_entry"].get<int>();
    l.destinationEntry = j["destination_entry"].get<int>();
    const json& route = j["route"];
    l.leadIn = route["lead_in"].get<int>();
    l.checkpoints = route["checkpoints"].get<int>();
    l.route = route["start"].get<std::string>() == "from_hill" ? RouteShape::FromHill : RouteShape::Forwards;
    l.showsArrow = j.value("shows_arrow", false);
    l.look = lookOf(j.value("look", json::object()));
    if (j.contains("medals")) {
        const json& m = j["medals"];
        l.medals = {m["gold_ms"].get<int>(), m["silver_ms"].get<int>(), m["bronze_ms"].get<int>()};
    }
    l.ground = groundOf(j);
    l.difficultyNote = j.value("difficulty_note", std::string());
    l.name = j.value("name", std::string());
    l.garage = j.value("garage_drive", false);
    return l;
}

// What the schema cannot say: "field: reason", or empty.
std::string problemWith(const Level& l) {
    if (l.limitSeconds() <= 0) return "time_limit: 0 minutes 0 seconds leaves no time to drive";
    if (l.firstWaypoint >= routeWaypoints(l.kind))
        return "first_waypoint: " + std::to_string(l.firstWaypoint) + " is past the end of " +
               sceneName(l.kind) + "'s route (" + std::to_string(routeWaypoints(l.kind)) +
               " waypoints, from 0)";
    if (l.destinationEntry == l.spawnEntry) return "destination_entry: the same as spawn_entry";
    if (std::string ground = problemWithGround(l); !ground.empty()) return ground;
    const MedalTimes& m = l.medals;
    if (m.gold != 0) {
        if (m.silver < m.gold) return "medals.silver_ms: faster than gold_ms";
        if (m.bronze < m.silver) return "medals.bronze_ms: faster than silver_ms";
        if (m.bronze > l.limitSeconds() * 1000)
            return "medals.bronze_ms: " + std::to_string(m.bronze) + " is past the time limit of " +
                   std::to_string(l.limitSeconds()) + " s";
    }
    return {};
}

} // namespace

const json& levelSchema() {
    static const json schema = json::parse(schemaText(), nullptr, false);
    return schema;
}

LevelFileResult readLevelFile(std::string_view file, std::string_view text) {
    const std::string name(file);
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        // The parser's own words after its prefix: "line 3, column 5: syntax error while parsing ...".
        std::string why = e.what();
        const std::size_t at = why.find("at line ");
        if (at != std::string::npos) return {std::nullopt, name + ": " + why.substr(at + 3) + " (not JSON)"};
        return {std::nullopt,
                name + ": line " + std::to_string(lineOf(text, e.byte > 0 ? e.byte - 1 : 0)) + ": not JSON"};
    }
    static const SchemaCheck check(levelSchema());
    if (auto problem = check.firstProblem(doc)) return {std::nullopt, name + ": " + *problem};
    Level level = levelOf(doc);
    if (std::string problem = problemWith(level); !problem.empty())
        return {std::nullopt, name + ": " + problem};
    level.file = name;
    return {std::move(level), {}};
}

LevelSet readLevelSet(std::span<const LevelFileText> files, std::string_view folder) {
    LevelSet set;
    std::vector<Level> read;
    for (const LevelFileText& f : files) {
        if (f.name == kSchemaName) continue;
        LevelFileResult r = readLevelFile(std::string(folder) + std::string(f.name), f.bytes);
        if (r.level)
            read.push_back(std::move(*r.level));
        else
            set.refusals.push_back(r.refusal);
    }
    int highest = 0;
    for (const Level& l : read)
        if (!l.garage) highest = std::max(highest, l.number);
    std::map<int, std::string> numbers;
    std::map<std::pair<DrivingKind, int>, std::string> locals;
    bool garage = false;
    for (Level& l : read) {
        std::string problem;
        if (auto it = numbers.find(l.number); it != numbers.end())
            problem = "number: " + std::to_string(l.number) + " is also " + it->second + "'s";
        else if (auto at = locals.find({l.kind, l.local}); at != locals.end())
            problem = "local: " + std::to_string(l.local) + " in " + sceneName(l.kind) + " is also " +
                      at->second + "'s";
        else if (l.garage && garage)
            problem = "garage_drive: another file is the garage drive";
        else if (l.garage && l.number <= highest)
            problem = "number: the garage drive's " + std::to_string(l.number) +
                      " must follow every level's (" + std::to_string(highest) + ")";
        if (!problem.empty()) {
            set.refusals.push_back(l.file + ": " + problem);
            continue;
        }
        numbers[l.number] = l.file;
        locals[{l.kind, l.local}] = l.file;
        garage = garage || l.garage;
        set.levels.push_back(std::move(l));
    }
    std::sort(set.levels.begin(), set.levels.end(),
              [](const Level& a, const Level& b) { return a.number < b.number; });
    return set;
}

} // namespace data
