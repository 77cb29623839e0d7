// Every count the game shows or checks follows the level table and the vehicle catalogue. The same
// tests run twice: on the shipped tables, and in a build whose tables hold one more level and one more
// vehicle (OFFROAD_GROWN_CONTENT), where nothing else was changed.
#include "../service/ServiceFixture.h"

#include "app/CommandLine.h"
#include "content/Scenes.h"
#include "data/LevelTable.h"
#include "data/VehicleCatalogue.h"
#include "menus/LockingManagementMountain.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Ui.h"
#include "play/VehicleSpawner.h"
#include "progress/CurrentLevel.h"
#include "progress/Keys.h"
#include "replay/RecordedGame.h"
#include "server/GameRules.h"
#include "service/Achievements.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

constexpr float kDt = 1.0f / 60.0f;

#ifdef OFFROAD_GROWN_CONTENT
TEST(CountsFollowTables, TheGrownBuildHasOneLevelAndOneVehicleMore) {
    EXPECT_EQ(data::lastLevel(), 29);
    EXPECT_EQ(data::garageDrive(), 30);
    EXPECT_EQ(data::vehicleCount(), 6);
}
#endif

struct Game {
    Game() {
        currentlevel::set(1);
        replay::registerRecordedGame(engine);
    }
    ~Game() { currentlevel::set(1); }
    // Any object of the scene by name, shown or not.
    eng::SceneObject* object(const std::string& name) {
        for (eng::SceneObject* o : engine.activeScene().objects())
            if (o->name == name) return o;
        return nullptr;
    }
    eng::SceneObject& require(const std::string& name) {
        eng::SceneObject* o = object(name);
        if (!o) throw std::runtime_error("no object '" + name + "'");
        return *o;
    }
    eng::Engine engine;
};

// The garage shows every vehicle of the catalogue with its own name and bars, the last one too.
TEST(CountsFollowTables, TheGarageShowsEachVehiclesOwnNameAndBars) {
    Game g;
    g.engine.loadSceneNow(content::MainMenuScene);
    g.engine.frame(kDt);
    ASSERT_TRUE(eng::pressButton(g.engine, "GarageButton"));
    g.engine.frame(kDt);
    for (int i = 0; i < data::vehicleCount(); ++i) {
        if (i > 0) {
            ASSERT_TRUE(eng::pressButton(g.engine, "NextVehicleButton")) << i;
        }
        g.engine.frame(kDt);
        const data::Vehicle& v = data::vehicle(i);
        SCOPED_TRACE(v.garageName);
        EXPECT_EQ(g.require("VehicleNameText").getComponent<eng::Text>()->text, v.garageName);
        EXPECT_FLOAT_EQ(g.require("PowerSlider").getComponent<eng::Slider>()->value(), v.ratings.power);
        EXPECT_FLOAT_EQ(g.require("ControlSlider").getComponent<eng::Slider>()->value(), v.ratings.control);
        EXPECT_FLOAT_EQ(g.require("BrakeSlider").getComponent<eng::Slider>()->value(), v.ratings.brake);
        EXPECT_EQ(g.require("NextVehicleButton").live(), i + 1 < data::vehicleCount());
    }
}

TEST(CountsFollowTables, TheCommandLineTakesEveryLevelAndVehicleAndNoMore) {
    const std::string last = std::to_string(data::garageDrive());
    const std::string lastVehicle = std::to_string(data::vehicleCount() - 1);
    struct Case {
        std::vector<std::string> args;
        bool ok;
    };
    const Case cases[] = {
        {{"--level", "1"}, true},
        {{"--level", std::to_string(data::lastLevel())}, true},
        {{"--level", last}, true}, // the garage drive
        {{"--level", std::to_string(data::afterGarageDrive())}, false},
        {{"--vehicle", lastVehicle}, true},
        {{"--vehicle", std::to_string(data::vehicleCount())}, false},
    };
    for (const Case& c : cases) {
        CommandLine cmd;
        const auto error = CommandLine::parse(c.args, cmd);
        EXPECT_EQ(!error, c.ok) << c.args[0] << " " << c.args[1] << ": " << error.value_or("");
        if (error) {
            EXPECT_NE(error->find(c.args[0] == "--level" ? "1-" + last : "0-" + lastVehicle),
                      std::string::npos)
                << *error;
        }
    }
    EXPECT_NE(CommandLine::usage().find("(1-" + last + ")"), std::string::npos) << CommandLine::usage();
    EXPECT_NE(CommandLine::usage().find("index 0-" + lastVehicle + " "), std::string::npos);
}

// A button for every level of the selection (the garage drive has none), each with its lock after
// the first, and the last one starts its level in its own scene.
TEST(CountsFollowTables, TheLevelSelectionHasAButtonForEveryLevel) {
    Game g;
    g.engine.loadSceneNow(content::MainMenuScene);
    g.engine.frame(kDt);
    auto* selection = g.engine.first<LockingManagementMountain>();
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(int(selection->LevelsNo.size()), data::lastLevel() - 1);
    EXPECT_EQ(int(selection->LevelLocked.size()), data::lastLevel() - 1);
    for (int level = 1; level <= data::lastLevel(); ++level)
        EXPECT_NE(g.object("Level" + std::to_string(level) + "Button"), nullptr) << level;
    EXPECT_EQ(g.object("Level" + std::to_string(data::garageDrive()) + "Button"), nullptr);

    const int last = data::lastLevel();
    g.engine.prefs().setInt(keys::family(keys::LevelUnlocked, last), 1);
    g.engine.prefs().setString(keys::FirstVisitSeen, "Yes");
    g.engine.loadSceneNow(content::MainMenuScene);
    g.engine.frame(kDt);
    ASSERT_TRUE(eng::pressButton(g.engine, "LevelsButton"));
    g.engine.frame(kDt);
    ASSERT_TRUE(eng::pressButton(g.engine, "Level" + std::to_string(last) + "Button"));
    EXPECT_EQ(currentlevel::get(), last);
    const std::string scene = data::sceneName(data::findLevel(last)->kind);
    for (int i = 0; i < 600 && g.engine.activeScene().name() != scene; ++i)
        g.engine.frame(kDt);
    ASSERT_EQ(g.engine.activeScene().name(), scene);
    // The level waits under the level button's interstitial.
    for (int i = 0; i < 1000 && g.engine.ads().shownAd(); ++i)
        g.engine.frame(kDt);
    g.engine.frame(kDt);
    // It starts and ends on its own spawn points, not the garage drive's.
    auto* spawner = g.engine.first<VehicleSpawner>();
    ASSERT_NE(spawner, nullptr);
    ASSERT_GE(int(spawner->Spawnpoints.size()), data::spawnPointCount());
    const data::Level& row = *data::findLevel(last);
    EXPECT_EQ(spawner->currentSpawnpoint.get(), spawner->Spawnpoints[std::size_t(row.spawnEntry)].get());
}

// The service counts the levels and vehicles of the game it serves: the total board takes the last
// level of the selection (not the garage drive), every-level and every-vehicle achievements need
// them all, and a player may report owning every vehicle but no more.
class ServiceCounts : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("counts_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        const std::string file = (dir_ / "service.db").string();
        svc::ServiceConfig c;
        c.hashing = {1, 8192};
        c.rules = server::gameRules();
        c.now = [] { return std::int64_t(1700000000); };
        c.addressRate = c.addressBurst = c.submitRate = c.submitBurst = 1e6;
        service_ = std::make_unique<svc::Service>([file] { return svc::openSqlite(file); }, verifier_, c);
    }
    void TearDown() override {
        service_.reset();
        std::filesystem::remove_all(dir_);
    }
    svc::Response call(const std::string& method, const std::string& path, const std::string& body = "",
                       const std::string& token = "") {
        return service_->handle({method, path, {}, body, token, ""});
    }
    std::string account() {
        auto r = call("POST", "/v1/accounts", svctest::json{{"name", "counter"}}.dump());
        return svctest::json::parse(r.body).value("token", "");
    }
    svc::Response submit(const std::string& token, int level, int vehicle) {
        const std::string replay = "won " + std::to_string(level) + " " + std::to_string(vehicle) + " 40000";
        return call("POST", "/v1/scores", svctest::json{{"replay", svctest::base64(replay)}}.dump(), token);
    }

    std::filesystem::path dir_;
    svctest::FakeVerifier verifier_;
    std::unique_ptr<svc::Service> service_;
};

TEST_F(ServiceCounts, BoardsTotalsAndAchievementsFollowTheTables) {
    const std::string token = account();
    ASSERT_FALSE(token.empty());
    ASSERT_LT(submit(token, data::lastLevel(), data::vehicleCount() - 1).status, 300);
    ASSERT_LT(submit(token, data::garageDrive(), 0).status, 300);
    EXPECT_EQ(submit(token, data::afterGarageDrive(), 0).status, 422);

    auto total = svctest::json::parse(call("GET", "/v1/boards/total", "", token).body);
    ASSERT_FALSE(total["top"].empty()) << total.dump();
    EXPECT_EQ(total["top"][0]["levels"], 1) << "the garage drive is not on the total";

    int hills = 0, mountains = 0;
    for (int level = 1; level <= data::lastLevel(); ++level)
        ++(data::findLevel(level)->kind == data::DrivingKind::Mountains ? mountains : hills);
    const std::map<std::string, int> targets{{"all_levels", data::lastLevel()},
                                             {"all_hills", hills},
                                             {"all_mountains", mountains},
                                             {"every_vehicle", data::vehicleCount()},
                                             {"full_garage", data::vehicleCount()}};
    auto list = svctest::json::parse(call("GET", "/v1/achievements", "", token).body)["achievements"];
    int seen = 0;
    for (const auto& a : list) {
        auto it = targets.find(a["code"]);
        if (it == targets.end()) continue;
        ++seen;
        EXPECT_EQ(a["target"], it->second) << a.dump();
    }
    EXPECT_EQ(seen, int(targets.size()));
    for (const auto& a : list)
        if (a["code"] == "all_levels") {
            EXPECT_EQ(a["text"], "Win all " + std::to_string(data::lastLevel()) + " levels");
        }

    auto owned = [&](int n) {
        return call("POST", "/v1/events", svctest::json{{"kind", "vehicles_owned"}, {"amount", n}}.dump(),
                    token)
            .status;
    };
    EXPECT_EQ(owned(data::vehicleCount() + 1), 400);
    EXPECT_EQ(owned(data::vehicleCount()), 200);
    list = svctest::json::parse(call("GET", "/v1/achievements", "", token).body)["achievements"];
    for (const auto& a : list)
        if (a["code"] == "full_garage") {
            EXPECT_TRUE(a["unlocked"]) << a.dump();
        }
}

// Every achievement reads a counter the service works out, and one that needs every one of something
// needs a number that the game has.
TEST(Achievements, EveryDefinitionHasItsCounter) {
    const svc::LevelRules rules = server::gameRules();
    std::set<std::string> codes;
    for (const svc::AchievementDef& def : svc::achievementDefs(rules)) {
        SCOPED_TRACE(def.code);
        EXPECT_TRUE(codes.insert(def.code).second) << "two definitions share a code";
        EXPECT_STRNE(svc::counterName(def.counter), "");
        EXPECT_GT(def.target, 0);
        EXPECT_EQ(def.text.find('{'), std::string::npos) << def.text;
    }
}

} // namespace
