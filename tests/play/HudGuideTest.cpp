// The guide in the real scenes, headless: the checkpoint count and the time follow the drive, the
// limit ticks through its last ten seconds, and a win keeps its best time and medal.
#include "play/HudGuide.h"
#include "TestScenes.h"
#include "ads/AdManager.h"
#include "ads/AdsManager1.h"
#include "content/LevelRun.h"
#include "content/Scenes.h"
#include "data/LevelTable.h"
#include "menus/LockingManagementMountain.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Ui.h"
#include "platform/vehicle/VehicleController.h"
#include "play/ChekpointHandler.h"
#include "play/GameMaster.h"
#include "progress/ScoreManager.h"
#include "replay/ReplayRecorder.h"

#include <gtest/gtest.h>

namespace {

struct Level {
    eng::Engine engine;
    explicit Level(int level) {
        testscenes::resetStatics();
        testscenes::startLevel(engine, level);
        engine.runFrames(1);
    }
    ~Level() { testscenes::resetStatics(); }
    HudGuide& guide() { return *engine.first<HudGuide>(); }
    std::string text(const char* name) { return engine.findObject(name)->getComponent<eng::Text>()->text; }
};

} // namespace

TEST(HudGuide, CountsTheCheckpointsAndKeepsTheBestTimeOfAWin) {
    Level l(1);
    const data::Level& row = *data::findLevel(1);
    EXPECT_EQ(l.text("CheckpointText"), "checkpoint 1 / " + std::to_string(row.checkpoints));
    EXPECT_EQ(l.text("TimeDrivenText").substr(l.text("TimeDrivenText").size() - 6), "/ 0:45");
    auto outcome = content::driveLevel(l.engine, 1, 60);
    ASSERT_TRUE(outcome.won);
    l.engine.runFrames(2);
    HudGuide& g = l.guide();
    EXPECT_EQ(g.checkpointsPassed(), row.checkpoints);
    EXPECT_EQ(g.checkpointText->text,
              "checkpoint " + std::to_string(row.checkpoints) + " / " + std::to_string(row.checkpoints));
    EXPECT_EQ(g.elapsed(), outcome.seconds) << "the time driven, the one clock both read";
    EXPECT_TRUE(g.wasNewBest());
    // The best time kept, the report's time and the replay's are the same to the millisecond.
    const int best = l.engine.prefs().getInt("BestTimeMs1");
    EXPECT_EQ(best, std::llround(outcome.seconds * 1000.0));
    ASSERT_NE(l.engine.first<ReplayRecorder>(), nullptr);
    EXPECT_EQ(l.engine.first<ReplayRecorder>()->replay().outcome.finishMs, std::uint32_t(best));
    EXPECT_EQ(l.guide().newBestText->text, "New best");
    EXPECT_NE(g.resultText->text.find("Gold medal"), std::string::npos) << g.resultText->text;
    EXPECT_FALSE(g.arrowShown()) << "the arrow goes with the drive";
}

TEST(HudGuide, ASlowerWinIsNoNewBest) {
    Level l(2);
    // One second is a time this drive will not beat. It is written after the first frame, so the
    // guide has to read the stored best later than that.
    l.engine.prefs().setInt("BestTimeMs2", 1000);
    ASSERT_TRUE(content::driveLevel(l.engine, 2, 80).won);
    l.engine.runFrames(2);
    EXPECT_FALSE(l.guide().wasNewBest());
    EXPECT_EQ(l.engine.prefs().getInt("BestTimeMs2"), 1000);
    EXPECT_EQ(l.guide().newBestText->text, "Best 0:01.0");
}

TEST(HudGuide, TheLimitTurnsRedAndTicksThroughItsLastTenSeconds) {
    Level l(1); // 45 s, and nobody drives
    HudGuide& g = l.guide();
    ASSERT_TRUE(testscenes::runToTheStart(l.engine));
    l.engine.runGameSeconds(30.0);
    EXPECT_EQ(g.ticks(), 0);
    const glm::vec4 calm = g.timeText->color;
    l.engine.runGameSeconds(14.5);
    EXPECT_EQ(g.ticks(), 10) << "one tick for each of the last ten seconds";
    const glm::vec4 late = g.timeText->color;
    EXPECT_GT(late.r, 0.9f);
    EXPECT_LT(late.g, 0.5f) << "red";
    EXPECT_GT(calm.g, 0.7f) << "not red before";
    EXPECT_EQ(g.timeLeftText->color, late);
    l.engine.runGameSeconds(3.0);
    EXPECT_EQ(l.engine.first<GameMaster>()->PanelName, "GameOverPanel");
    EXPECT_EQ(g.ticks(), 10) << "no tick after the end";
}

TEST(HudGuide, TheArrowShowsWhenTheCheckpointIsOutOfViewAndPointsAtIt) {
    Level l(3);
    HudGuide& g = l.guide();
    eng::Canvas& map = *l.engine.findObject("Minimap")->getComponent<eng::Canvas>();
    ASSERT_EQ(map.markers.size(), 1u);
    EXPECT_GE(map.lines.size(), 2u) << "the route and the level's stretch";
    EXPECT_EQ(map.dots.size(), 2u) << "the checkpoint and the destination";
    for (glm::vec2 p : map.lines[0].points)
        EXPECT_TRUE(p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1) << "the route lies on the map";
    EXPECT_FALSE(g.arrowShown()) << "the first gate is near and in view";

    // Turned round, the gate is behind the camera once it has swung after the vehicle.
    auto* car = l.engine.first<eng::VehicleController>();
    ASSERT_NE(car, nullptr);
    glm::vec2 before = map.markers[0].at;
    car->placeAt(car->transform().position() - car->transform().forward() * 30.0f + glm::vec3(0, 0.5f, 0),
                 car->transform().rotation() * glm::angleAxis(3.14159265f, glm::vec3(0, 1, 0)));
    l.engine.runGameSeconds(3.0);
    ASSERT_TRUE(g.arrowShown());
    EXPECT_GT(std::abs(g.arrowHeading()), 2.6f) << "the arrow points back, where the checkpoint is";
    EXPECT_GT(glm::distance(before, map.markers[0].at), 0.005f) << "the marker moves with the vehicle";
}
