// How driving feels in the real scenes with the real vehicles: standing still, coasting, the
// surfaces, the gearbox and the world's edges. Figures go to stdout for the notes.
#include "../play/TestScenes.h"
#include "ads/AdManager.h"
#include "ads/AdsManager1.h"
#include "content/DrivingScene.h"
#include "content/LevelRun.h"
#include "content/Scenes.h"
#include "data/Names.h"
#include "menus/LockingManagementMountain.h"
#include "platform/physics/HeightfieldCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/ui/Ui.h"
#include "platform/vehicle/Autopilot.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/WheelProbe.h"
#include "play/ChekpointHandler.h"
#include "play/GameMaster.h"
#include "play/ResetToCheckpoint.h"
#include "play/TimeCounter.h"
#include "progress/ScoreManager.h"

#include <cstdio>
#include <gtest/gtest.h>

using namespace eng;

namespace {

using testscenes::resetStatics;

struct Game {
    Engine engine;
    explicit Game(int level, int vehicle = 0) {
        resetStatics();
        testscenes::startLevel(engine, level, vehicle);
        engine.runFrames(1, 1.0f / 60.0f);
    }
    ~Game() { resetStatics(); }
    VehicleController& car() { return *engine.first<VehicleController>(); }
    VehicleAxes& axes() { return engine.input().vehicle(); }
    void run(double s) {
        for (int i = 0; i < int(s * 60.0 + 0.5); ++i)
            engine.frame(1.0f / 60.0f);
    }
    const content::Track& track() {
        const int level = LockingManagementMountain::LevelNumberM;
        return content::groundFor(content::kindForLevel(level), level);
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
        EXPECT_EQ(game.engine.first<GameMaster>()->PanelName, "GamePlayPanel");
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

namespace {

float yawDegrees(const Transform& t) {
    glm::vec3 f = t.forward();
    return glm::degrees(std::atan2(f.x, f.z));
}

void press(Game& game, Key k) {
    game.engine.input().setKey(k, true);
    game.engine.frame(1.0f / 60.0f);
    game.engine.input().setKey(k, false);
    game.engine.frame(1.0f / 60.0f);
}

} // namespace

// R puts the vehicle on the last checkpoint it passed, facing on along the route, before the first
// at the spawn; the clock runs on, nothing is paid, and a fall below the ground does it on its own.
TEST(DrivingFeel, ResetPutsTheVehicleOnTheLastCheckpointFacingAlongTheRoute) {
    Game game(5, 2);
    auto& cp = *game.engine.first<ChekpointHandler>();
    auto& timer = *game.engine.first<TimeCounter>();
    auto& gm = *game.engine.first<GameMaster>();
    auto* score = ScoreManager::Instance(game.engine);
    SceneObject* spawn = game.engine.findObject("Spawn 4");
    ASSERT_TRUE(spawn && score);

    // Before the first checkpoint: back to the spawn.
    game.place(spawn->transform().position() + glm::vec3(30, 0, 10), 90);
    game.run(1);
    press(game, Key::R);
    EXPECT_LT(flatDistance(game.car().transform().position(), spawn->transform().position()), 0.5f);
    EXPECT_NEAR(yawDegrees(game.car().transform()), yawDegrees(spawn->transform()), 2.0f);

    // Past two checkpoints with the autopilot, then off the route and back.
    content::engageAutopilot(game.engine, 5);
    const int first = cp.currentPoint;
    for (int i = 0; i < 60 * 60 && cp.currentPoint < first + 2; ++i)
        game.engine.frame(1.0f / 60.0f);
    ASSERT_EQ(cp.currentPoint, first + 2);
    game.car().object().getComponent<Autopilot>()->setEnabled(false);
    const int coins = score->score, point = cp.currentPoint, passed = cp.lastPassedPoint;
    EXPECT_EQ(passed, first + 1);
    game.place(cp.transform().position() + glm::vec3(40, 0, -25), 0);
    game.run(2);
    const float clockBefore = timer.Minutes * 60 + timer.Seconds;
    press(game, Key::R);
    game.run(2);
    glm::vec3 wp = cp.waypoint(passed)->transform().position();
    glm::vec3 ahead = cp.transform().position() - wp;
    EXPECT_LT(flatDistance(game.car().transform().position(), wp), 0.5f);
    EXPECT_GT(glm::dot(glm::normalize(glm::vec2(ahead.x, ahead.z)),
                       glm::normalize(glm::vec2(game.car().transform().forward().x,
                                                game.car().transform().forward().z))),
              0.99f)
        << "facing on along the route";
    EXPECT_EQ(score->score, coins) << "a reset pays nothing";
    EXPECT_EQ(cp.currentPoint, point) << "and fires no checkpoint";
    EXPECT_LT(timer.Minutes * 60 + timer.Seconds, clockBefore - 1.5f) << "the clock runs on";
    EXPECT_LT(game.car().speed(), 0.3f);

    // Below the world: back on its own; the on-screen button does the same.
    game.place(wp + glm::vec3(15, -25, 15), 0);
    game.engine.frame(1.0f / 60.0f);
    game.engine.frame(1.0f / 60.0f);
    EXPECT_LT(flatDistance(game.car().transform().position(), wp), 0.5f);
    auto* reset = game.engine.first<ResetToCheckpoint>();
    ASSERT_NE(reset, nullptr);
    const int resets = reset->resets();
    SceneObject* button = game.engine.findObject("ResetButton");
    ASSERT_TRUE(button && button->getComponent<Button>());
    button->getComponent<Button>()->onClick();
    EXPECT_EQ(reset->resets(), resets + 1);

    // Once the attempt is over, nothing moves the vehicle back.
    gm.PanelName = data::panel::GameOver;
    game.run(0.5);
    glm::vec3 over = game.car().transform().position();
    press(game, Key::R);
    EXPECT_EQ(reset->resets(), resets + 1);
    EXPECT_EQ(gm.PanelName, data::panel::GameOver);
    EXPECT_LT(glm::distance(game.car().transform().position(), over), 0.5f);
}

namespace {

// Steers along the scene's route, round the loop from where the car is: a point about 14 m ahead.
float steerAlongRoute(Game& game) {
    const content::Track& t = game.track();
    const Transform& tr = game.car().transform();
    glm::vec3 p = tr.position();
    int nearest = 0;
    for (int i = 1; i < t.count(); ++i)
        if (flatDistance(t.waypoints[i], p) < flatDistance(t.waypoints[nearest], p)) nearest = i;
    glm::vec3 aim = t.waypoints[(nearest + 1) % t.count()];
    glm::vec3 to = aim - p;
    glm::vec3 f = tr.forward();
    float alpha = std::atan2(f.z * to.x - f.x * to.z, f.x * to.x + f.z * to.z);
    return std::clamp(alpha * 2.5f, -1.0f, 1.0f);
}

// Starts the car at rest on the route at waypoint `wp`, facing along it.
void onRoute(Game& game, int wp) {
    const content::Track& t = game.track();
    glm::vec3 d = t.direction(wp);
    game.place(t.waypoints[wp], glm::degrees(std::atan2(d.x, d.z)));
    game.axes() = {};
    game.run(1.5);
}

} // namespace

// From 50 km/h on the road with nothing pressed, rolling resistance, air and the engine bring the
// vehicle to a stop; the distance is noted.
TEST(DrivingFeel, CoastsDownFromFiftyAndStops) {
    for (int vehicle = 0; vehicle < 5; ++vehicle) {
        SCOPED_TRACE("vehicle " + std::to_string(vehicle));
        Game game(29, vehicle);
        onRoute(game, 4);
        game.axes().throttle = 1.0f;
        for (int i = 0; i < 60 * 20 && game.car().forwardSpeed() < 50.0f / 3.6f; ++i) {
            game.axes().steer = steerAlongRoute(game);
            game.engine.frame(1.0f / 60.0f);
        }
        ASSERT_GE(game.car().forwardSpeed(), 50.0f / 3.6f);
        game.axes().throttle = 0.0f;
        float travelled = 0.0f, seconds = 0.0f;
        glm::vec3 last = game.car().transform().position();
        for (int i = 0; i < 60 * 60 && game.car().speed() > 0.05f; ++i) {
            game.axes().steer = steerAlongRoute(game);
            game.engine.frame(1.0f / 60.0f);
            glm::vec3 p = game.car().transform().position();
            travelled += glm::distance(p, last);
            last = p;
            seconds += 1.0f / 60.0f;
        }
        std::printf("vehicle %d coasts from 50 km/h to a stop in %.1f m, %.1f s\n", vehicle, travelled,
                    seconds);
        EXPECT_LT(game.car().speed(), 0.05f) << "stopped";
        EXPECT_LT(travelled, 150.0f);
        EXPECT_GT(travelled, 40.0f) << "coasting, not braking";
    }
}

// On the same throttle for 10 s along the same stretch, the road is fastest, grass slower and mud
// slowest; the gearbox works up through its gears and back down as the vehicle stops.
TEST(DrivingFeel, RoadIsFasterThanGrassAndGrassThanMud) {
    const content::Surface order[] = {content::Surface::Road, content::Surface::Grass, content::Surface::Mud};
    const char* names[] = {"road", "grass", "mud"};
    for (int vehicle : {0, 1, 4}) {
        float distance[3] = {};
        for (int k = 0; k < 3; ++k) {
            Game game(29, vehicle);
            // The whole ground made of one surface, with that surface's grip and rolling resistance.
            auto* ground = game.engine.first<HeightfieldCollider>();
            ASSERT_NE(ground, nullptr);
            std::fill(ground->materialIndex.begin(), ground->materialIndex.end(), std::uint8_t(order[k]));
            onRoute(game, 4);
            glm::vec3 start = game.car().transform().position(), last = start;
            game.axes().throttle = 0.7f;
            for (int i = 0; i < 600; ++i) {
                game.axes().steer = steerAlongRoute(game);
                game.engine.frame(1.0f / 60.0f);
                glm::vec3 p = game.car().transform().position();
                distance[k] += glm::distance(p, last);
                last = p;
            }
        }
        std::printf("vehicle %d, 10 s at 0.7 throttle: road %.0f m, grass %.0f m (%.2f), mud %.0f m (%.2f)\n",
                    vehicle, distance[0], distance[1], distance[1] / distance[0], distance[2],
                    distance[2] / distance[0]);
        EXPECT_GT(distance[0], 1.08f * distance[1]) << names[0] << " vs " << names[1];
        EXPECT_GT(distance[1], 1.08f * distance[2]) << names[1] << " vs " << names[2];
        EXPECT_GT(distance[2], 0.3f * distance[0]) << "mud is slow but drivable";
    }
}

TEST(DrivingFeel, GearboxShiftsUpAndDownOnALevelRun) {
    Game game(29, 3);
    onRoute(game, 4);
    VehicleController& car = game.car();
    std::vector<int> gears{car.gear()};
    auto record = [&] {
        if (car.gear() != gears.back()) gears.push_back(car.gear());
    };
    game.axes().throttle = 1.0f;
    for (int i = 0; i < 60 * 25; ++i) {
        game.axes().steer = steerAlongRoute(game);
        game.engine.frame(1.0f / 60.0f);
        record();
    }
    const float topRpm = car.engineRpm();
    game.axes().throttle = 0.0f;
    for (int i = 0; i < 60 * 40 && car.speed() > 0.05f; ++i) {
        game.axes().steer = steerAlongRoute(game);
        game.axes().brake = car.forwardSpeed() < 12.0f ? 0.3f : 0.0f;
        game.engine.frame(1.0f / 60.0f);
        record();
    }
    std::string seen;
    for (int g : gears)
        seen += std::to_string(g) + " ";
    std::printf("gears on a level run: %s(rpm at full throttle %.0f)\n", seen.c_str(), topRpm);
    // Up through every gear in order, then down again.
    std::vector<int> up(gears.begin(), std::max_element(gears.begin(), gears.end()) + 1);
    EXPECT_EQ(up, (std::vector<int>{1, 2, 3, 4, 5})) << seen;
    EXPECT_EQ(gears.back(), 1) << seen;
    EXPECT_GT(topRpm, 0.5f * car.def.redlineRpm);
    EXPECT_LT(car.engineRpm(), car.def.idleRpm + 50.0f) << "idle once stopped";
}

// Across the autopilot's run of every level, nothing solid comes between the chase camera and the
// vehicle, and the vehicle keeps a steady height on screen.
TEST(DrivingFeel, ChaseCameraKeepsTheVehicleInSightAndAtASteadySize) {
    float lowest = 1e9f, highest = 0.0f;
    long frames = 0, blocked = 0;
    for (int level = 1; level <= 29; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        Game game(level, level % 5);
        Camera* cam = Camera::main(game.engine);
        ASSERT_NE(cam, nullptr);
        const int limit = content::timeLimitSeconds(level);
        auto outcome = content::driveLevel(game.engine, level, limit + 10.0, {}, -1, [&] {
            VehicleController* car = game.engine.first<VehicleController>();
            if (!car || !car->body() || car->body()->isKinematic()) return;
            const Transform& t = car->transform();
            glm::vec3 eye = cam->transform().position(), centre = t.position();
            ++frames;
            auto hit =
                game.engine.physics().raycast(eye, centre, kAllLayers, TriggerQuery::Ignore, car->body());
            if (hit) {
                ++blocked;
                ADD_FAILURE() << "'" << hit->collider->object().name
                              << "' between the camera and the vehicle at " << game.engine.time().time
                              << " s";
            }
            // The vehicle's height on screen, as a share of the screen's: its shell from the wheels'
            // contact to the cabin roof, at its distance along the view.
            glm::mat4 view = cam->viewMatrix();
            glm::vec3 c = glm::vec3(view * glm::vec4(centre, 1.0f));
            float depth = -c.z;
            if (depth < 0.5f) return;
            float tall = car->def.chassisSize.y * 1.8f;
            float share = tall / (2.0f * depth * std::tan(glm::radians(cam->fieldOfView) * 0.5f));
            lowest = std::min(lowest, share);
            highest = std::max(highest, share);
        });
        EXPECT_TRUE(outcome.won);
        if (blocked > 20) break; // one failure is enough to read
    }
    std::printf("camera: %ld frames, %ld blocked; vehicle height on screen %.3f..%.3f of the screen\n",
                frames, blocked, lowest, highest);
    EXPECT_EQ(blocked, 0);
    EXPECT_GT(lowest, 0.12f);
    EXPECT_LT(highest, 0.45f);
}
