// How driving feels in the real scenes with the real vehicles: standing still, coasting, the
// surfaces, the gearbox and the world's edges. Figures go to stdout for the notes.
#include "ads/AdManager.h"
#include "ads/AdsManager1.h"
#include "content/DrivingScene.h"
#include "content/LevelRun.h"
#include "content/Scenes.h"
#include "menus/LockingManagementMountain.h"
#include "platform/physics/HeightfieldCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/WheelCollider.h"
#include "play/GameMaster.h"
#include "progress/ScoreManager.h"

#include <cstdio>
#include <gtest/gtest.h>

using namespace eng;

namespace {

void resetStatics() {
    LockingManagementMountain::LevelNumberM = 1;
    ScoreManager::resetStatics();
    AdManager::resetStatics();
    AdsManager1::resetStatics();
}

struct Game {
    Engine engine;
    explicit Game(int level, int vehicle = 0) {
        resetStatics();
        content::registerGame(engine);
        engine.prefs().setInt("currentVehicle", vehicle);
        engine.loadSceneNow(content::SplashScene);
        engine.runFrames(2);
        LockingManagementMountain::LevelNumberM = level;
        engine.loadSceneNow(content::sceneForLevel(level));
        engine.runFrames(1, 1.0f / 60.0f);
    }
    ~Game() { resetStatics(); }
    VehicleController& car() { return *engine.findObjectOfType<VehicleController>(); }
    VehicleAxes& axes() { return engine.input().vehicle(); }
    void run(double s) {
        for (int i = 0; i < int(s * 60.0 + 0.5); ++i)
            engine.frame(1.0f / 60.0f);
    }
    const content::Track& track() {
        return content::track(content::kindForLevel(LockingManagementMountain::LevelNumberM));
    }
    // Puts the car at a point of the ground, at rest, facing `yaw` degrees.
    void place(glm::vec3 p, float yawDegrees) {
        car().placeAt(p + glm::vec3(0, 1.0f, 0),
                      glm::angleAxis(glm::radians(yawDegrees), glm::vec3(0, 1, 0)));
    }
};

float flatDistance(glm::vec3 a, glm::vec3 b) {
    return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

} // namespace

// A level's vehicle stands where it spawned until the player drives, on every level start.
TEST(DrivingFeel, StandsStillAtEverySpawnWithNoInput) {
    for (int level : {1, 5, 8, 13, 15, 19, 22, 29}) {
        SCOPED_TRACE("level " + std::to_string(level));
        Game game(level, level % 5);
        glm::vec3 start = game.car().transform().position();
        game.run(1.0);
        glm::vec3 settled = game.car().transform().position();
        game.run(10.0);
        glm::vec3 end = game.car().transform().position();
        std::printf("level %d: settled %.3f m from the spawn, then %.4f m in 10 s\n", level,
                    flatDistance(start, settled), glm::distance(settled, end));
        EXPECT_LT(flatDistance(start, settled), 0.2f) << "dropping onto its wheels";
        EXPECT_LT(glm::distance(settled, end), 0.2f);
        EXPECT_EQ(game.engine.findObjectOfType<GameMaster>()->PanelName, "GamePlayPanel");
    }
}

// Full throttle straight at each edge of each driving scene for a minute: the ground rises into a
// wall that holds the vehicle on the terrain, and it never drops through the ground.
TEST(DrivingFeel, TheBorderWallsHoldAVehicleDrivenAtEveryEdge) {
    struct Edge {
        glm::vec2 out;
        const char* name;
    };
    const Edge edges[] = {{{1, 0}, "+X"}, {{-1, 0}, "-X"}, {{0, 1}, "+Z"}, {{0, -1}, "-Z"}};
    for (int level : {1, 15}) {
        for (const Edge& e : edges) {
            SCOPED_TRACE(std::string(level == 1 ? "hills " : "mountains ") + e.name);
            Game game(level, 1);
            const content::Track& t = game.track();
            // From the waypoint nearest that edge, straight at it.
            glm::vec3 from = t.waypoints[0];
            for (const glm::vec3& w : t.waypoints)
                if (glm::dot(glm::vec2(w.x, w.z), e.out) > glm::dot(glm::vec2(from.x, from.z), e.out))
                    from = w;
            game.place(from, glm::degrees(std::atan2(e.out.x, e.out.y)));
            game.axes().throttle = 1.0f;
            float worstBelow = 0.0f, closest = 1e9f;
            for (int i = 0; i < 60 * 60; ++i) {
                game.engine.frame(1.0f / 60.0f);
                glm::vec3 p = game.car().transform().position();
                ASSERT_GT(t.fromEdge(p.x, p.z), 0.0f) << "left the terrain after " << i / 60.0f << " s";
                worstBelow = std::max(worstBelow, t.heightAt(p.x, p.z) - p.y);
                closest = std::min(closest, t.fromEdge(p.x, p.z));
            }
            std::printf("level %d edge %s: came within %.1f m of the edge; lowest %.2f m below the ground\n",
                        level, e.name, closest, worstBelow);
            EXPECT_LT(worstBelow, 0.5f) << "fell through the ground";
        }
    }
}
