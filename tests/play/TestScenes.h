#pragma once
// Small driving scenes for tests: a route along +X, spawn points just short of each level's first
// waypoint, the controller with its panels and buttons and the coin counter (built by the game's own
// builder), the checkpoint, the spawner, the finish, a scoring chain and the ad components. Reuse them
// from any test that needs a level.
#include "ads/AdManager.h"
#include "ads/AdsManager1.h"
#include "content/DrivingScene.h"
#include "content/LevelRun.h"
#include "content/Scenes.h"
#include "menus/LockingManagementMountain.h"
#include "platform/anim/Animation.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/Ui.h"
#include "platform/vehicle/VehicleCamera.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/WaypointContainer.h"
#include "play/ChekpointHandler.h"
#include "play/Destination.h"
#include "play/GameMaster.h"
#include "play/TimeCounter.h"
#include "play/VehicleSpawner.h"
#include "play/WaypointSystem.h"
#include "progress/ScoreManager.h"
#include "replay/RecordedGame.h"
#include "track/WaterCollision.h"
#include "track/WaterSplash.h"

#include <glm/glm.hpp>
#include <string>
#include <vector>

namespace testscenes {

// Every process-wide value a scene leaves behind.
inline void resetStatics() {
    LockingManagementMountain::LevelNumberM = 1;
    ScoreManager::resetStatics();
    AdManager::resetStatics();
    AdsManager1::resetStatics();
}

// Runs frames until no full-screen ad covers the screen (it ends by itself); false when one stays.
inline bool runWhileAnAdShows(eng::Engine& engine, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < 100000 && engine.ads().shownAd(); ++i)
        engine.frame(dt);
    return !engine.ads().shownAd();
}

// Runs frames until the level's start lights say go and its clock runs; false when it never does.
inline bool runToTheStart(eng::Engine& engine, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < 100000; ++i) {
        if (auto* gm = engine.first<GameMaster>(); gm && gm->clockStarted()) return true;
        engine.frame(dt);
    }
    return false;
}

// A real game booted through its splash (so the ad components exist), then put on `level` in
// `vehicle`.
inline void startLevel(eng::Engine& engine, int level, int vehicle = 0) {
    replay::registerRecordedGame(engine);
    engine.prefs().setInt("currentVehicle", vehicle);
    engine.loadSceneNow(content::SplashScene);
    engine.runFrames(2);
    LockingManagementMountain::LevelNumberM = level;
    engine.loadSceneNow(content::sceneForLevel(level));
}

struct Layout {
    int waypoints = 160;      // the route's length
    float spacing = 20.0f;    // between neighbouring waypoints
    int spawnPoints = 30;     // as the level table lays them out (see spawnPosition)
    float spawnShort = 15.0f; // how far short: clear of the checkpoint's volume
    int vehicles = 2;         // templates "PlayerVehicles/TestCar<n>"
    int chainPositions = 3;   // of the scoring chain, off to the side of the route
    int chainStart = 1;       // the chain's scene value of currentWaypoint
};

inline glm::vec3 waypointPosition(const Layout& l, int i) {
    return {float(i) * l.spacing, 0.0f, 0.0f};
}

// The level whose first waypoint entry k leads to: levels 1-14 for entries 0-13, the garage drive
// (first waypoint 0) for 14, and level 1's start again for anything after.
// Entries 16-29, the destinations of levels 1-14, stand where the level after each starts.
inline glm::vec3 spawnPosition(const Layout& l, int entry) {
    if (entry >= 16) entry -= 15;
    int level = entry < 14 ? entry + 1 : (entry == 14 ? 29 : 1);
    int first = ChekpointHandler::findLevel(level)->firstWaypoint;
    return waypointPosition(l, first) - glm::vec3(l.spawnShort, 0.0f, 0.0f);
}

inline glm::vec3 chainPosition(int i) {
    return {float(i) * 30.0f, 0.0f, 60.0f};
}
inline constexpr glm::vec3 kLakePosition{0.0f, 0.0f, -200.0f};

// Trigger volumes, full edge lengths. The checkpoint's is wide enough that a destination within a few
// units of it is inside, and narrow enough that the vehicle spawned short of it is not.
inline constexpr float kCheckpointSize = 24.0f;
inline constexpr float kDestinationSize = 4.0f;
inline constexpr float kChainSize = 6.0f;
inline constexpr float kVehicleSize = 2.0f;

inline eng::BoxCollider& box(eng::SceneObject& o, float size, bool trigger) {
    auto& b = o.addComponent<eng::BoxCollider>();
    b.size = glm::vec3(size);
    b.isTrigger = trigger;
    return b;
}

inline std::string vehiclePath(int n) {
    return "PlayerVehicles/TestCar" + std::to_string(n);
}

// A drivable stand-in: tagged "Player", a rigid body that stays where tests put it (no gravity, no
// ground), its own sounds under "All Audio Sources", and the water hazards riding on it.
inline eng::SceneObject& buildVehicle(eng::Scene& s, int n) {
    auto& root = s.createObject("Vehicle" + std::to_string(n));
    root.tag = "Player";
    root.addComponent<eng::Rigidbody>().useGravity = false;
    box(root, kVehicleSize, false);
    root.addComponent<eng::VehicleController>();
    root.addComponent<eng::AudioSource>().clip = "splash";
    root.addComponent<WaterCollision>();
    auto& splash = root.addComponent<WaterSplash>();
    if (eng::SceneObject* image = s.findObject("WaterSplashImage"))
        splash.waterSplashImage = image->getComponent<eng::Image>();
    auto& sounds = s.createObject("All Audio Sources", &root);
    auto& engineSound = sounds.addComponent<eng::AudioSource>();
    engineSound.clip = "engine";
    engineSound.loop = true;
    engineSound.playOnAwake = true;
    return root;
}

inline void addVehicleTemplates(eng::Engine& e, const Layout& l) {
    for (int n = 0; n < l.vehicles; ++n)
        if (!e.resources().load(vehiclePath(n)))
            e.resources().add(vehiclePath(n),
                              [n](eng::Scene& s) -> eng::SceneObject& { return buildVehicle(s, n); });
}

inline eng::Text& uiText(eng::Scene& s, const std::string& name, eng::SceneObject* parent = nullptr) {
    auto& o = s.createObject(name, parent);
    return o.addComponent<eng::Text>();
}

inline void buildMainMenu(eng::Scene& s) {
    uiText(s, "Title").text = "MainMenu";
}

inline void buildDrivingScene(eng::Scene& s, const Layout& l = {}) {
    eng::Engine& e = s.engine();

    // The ad components survive loads; a reload's copies remove themselves.
    s.createObject("AdManager").addComponent<AdManager>();
    s.createObject("AdsManager").addComponent<AdsManager1>();

    auto& env = s.createObject("EnvGameplay");
    env.setActive(false);

    // The level-play controller with its clock, music, panels and buttons, and the coin counter, as
    // every driving scene of the game has them.
    content::Controller controller = content::buildController(s);
    GameMaster& gm = controller.gm;
    TimeCounter& clock = controller.timer;
    ScoreManager& counter = controller.score;
    eng::Animation& coinPulse = *controller.hud.coinPulse;
    gm.object().addComponent<eng::AudioListener>(); // this small scene has no camera to hear from
    gm.EnvGameplay = &env;
    clock.Minutes = 3; // the scene's own limit, for levels without a table entry
    clock.Seconds = 20;

    auto& route = s.createObject("Route");
    auto& container = route.addComponent<eng::WaypointContainer>();
    for (int i = 0; i < l.waypoints; ++i) {
        auto& w = s.createObject("Waypoint" + std::to_string(i), &route);
        w.transform().setLocalPosition(waypointPosition(l, i));
        w.transform().setLocalRotation(eng::Transform::fromEuler({0.0f, 90.0f, 0.0f}));
        container.waypoints.push_back(&w);
    }

    auto& cpObject = s.createObject("Checkpoint");
    box(cpObject, kCheckpointSize, true);
    auto& chime = cpObject.addComponent<eng::AudioSource>();
    chime.clip = "chime";
    auto& checkpoint = cpObject.addComponent<ChekpointHandler>();
    checkpoint.container = &container;
    checkpoint.scoreAnim = &coinPulse;
    checkpoint.timeset = &clock;
    checkpoint.currentPoint = 2; // the scene's own start, for levels without a table entry
    auto& flags = s.createObject("Checkpoints", &cpObject);

    // Level 19's extra hint, hidden until that level shows it.
    auto& arrow = s.createObject("Level5Arrow");
    s.createObject("Arrow", &arrow).setActive(false);

    auto& destObject = s.createObject("Destination");
    destObject.tag = "Destination";
    // A still body carries its volume, so that it also meets the checkpoint's volume.
    destObject.addComponent<eng::Rigidbody>().setKinematic(true);
    box(destObject, kDestinationSize, true);
    auto& finish = destObject.addComponent<Destination>();
    finish.Checkpoints = &flags;
    finish.missingText = &uiText(s, "MissingCheckpointsText", gm.GamePlayPanel.get());

    addVehicleTemplates(e, l);
    auto& spawnRoot = s.createObject("Spawnpoints");
    // The spawner rides on the checkpoint: the level is won when the checkpoint is led onto the
    // destination, which then enters its volume.
    auto& spawner = cpObject.addComponent<VehicleSpawner>();
    for (int k = 0; k < l.spawnPoints; ++k) {
        auto& p = s.createObject("Spawn" + std::to_string(k), &spawnRoot);
        p.transform().setPosition(spawnPosition(l, k));
        p.transform().setRotation(eng::Transform::fromEuler({0.0f, 90.0f, 0.0f}));
        spawner.Spawnpoints.push_back(&p);
    }
    for (int n = 0; n < l.vehicles; ++n)
        spawner.selectableVehicles.push_back(e.resources().load(vehiclePath(n)));
    spawner.Destination = &destObject;
    spawner.chekPoint = &cpObject;

    auto& chainObject = s.createObject("ScoreChain");
    box(chainObject, kChainSize, true);
    chainObject.addComponent<eng::AudioSource>().clip = "coin";
    auto& chainPulse = chainObject.addComponent<eng::Animation>();
    auto& chain = chainObject.addComponent<WaypointSystem>();
    for (int i = 0; i < l.chainPositions; ++i) {
        auto& p = s.createObject("ChainPoint" + std::to_string(i));
        p.transform().setPosition(chainPosition(i));
        chain.wayPoints.push_back(&p);
    }
    chain.currentWaypoint = l.chainStart;
    chain.anim = &chainPulse;
    chain.addScore = &counter;
    chain.scoreAnimation = &coinPulse;

    auto& lake = s.createObject("Lake");
    lake.tag = "water";
    lake.transform().setPosition(kLakePosition);
    box(lake, 30.0f, true);

    s.createObject("Camera").addComponent<eng::VehicleCamera>();
}

// {"MainMenu", "GamePlay"}: the menu at index 0, the level at index 1.
inline void registerLevelScenes(eng::Engine& e, const Layout& l = {}) {
    e.addScene("MainMenu", buildMainMenu);
    e.addScene("GamePlay", [l](eng::Scene& s) { buildDrivingScene(s, l); });
}

// The components of the loaded level, looked up afresh (a reload replaces them all).
struct LevelView {
    GameMaster* gm = nullptr;
    TimeCounter* clock = nullptr;
    ChekpointHandler* checkpoint = nullptr;
    VehicleSpawner* spawner = nullptr;
    Destination* finish = nullptr;
    WaypointSystem* chain = nullptr;
    ScoreManager* counter = nullptr;
    eng::SceneObject* vehicle = nullptr;

    static LevelView find(eng::Engine& e) {
        LevelView v;
        v.gm = e.first<GameMaster>();
        v.clock = e.first<TimeCounter>();
        v.checkpoint = e.first<ChekpointHandler>();
        v.spawner = e.first<VehicleSpawner>();
        v.finish = e.first<Destination>();
        v.chain = e.first<WaypointSystem>();
        v.counter = e.first<ScoreManager>();
        v.vehicle = e.findTagged("Player");
        return v;
    }
};

inline std::string text(eng::Engine& e, const std::string& objectName) {
    eng::SceneObject* o = e.findObject(objectName);
    eng::Text* t = o ? o->getComponent<eng::Text>() : nullptr;
    return t ? t->text : "<no text '" + objectName + "'>";
}

// Runs frames until the physics has taken `n` more steps. Any time scale but 0.
inline void physicsSteps(eng::Engine& e, int n) {
    const long until = e.physics().steps() + n;
    for (int i = 0; i < 10'000 && e.physics().steps() < until; ++i)
        e.frame(0.02f);
}

// Puts an object somewhere by setting its transform, then runs frames until the physics has taken
// the step that picks up the move and reports what it now overlaps. Any time scale but 0.
inline void moveTo(eng::Engine& e, eng::SceneObject& o, glm::vec3 at) {
    o.transform().setPosition(at);
    physicsSteps(e, 1);
}

// Drives the vehicle onto the checkpoint and stays for one more step, in which the checkpoint's hop
// takes effect and the vehicle is left behind outside its volume.
inline void passCheckpoint(eng::Engine& e, eng::SceneObject& vehicle, const eng::SceneObject& checkpoint) {
    moveTo(e, vehicle, checkpoint.transform().position());
    physicsSteps(e, 1);
}

// Passes every checkpoint the level's route still has before its finish, in order.
inline void passRoute(eng::Engine& e, eng::SceneObject& vehicle, ChekpointHandler& checkpoint) {
    for (int guard = 0; checkpoint.missing() > 0 && guard < 1000; ++guard)
        passCheckpoint(e, vehicle, checkpoint.object());
}

// A body with a box that is not the player, for "other colliders are ignored" cases.
inline eng::SceneObject& addStranger(eng::Engine& e, const std::string& tag, glm::vec3 at) {
    auto& o = e.activeScene().createObject("Stranger");
    o.tag = tag;
    o.transform().setPosition(at);
    o.addComponent<eng::Rigidbody>().useGravity = false;
    box(o, kVehicleSize, false);
    return o;
}

inline bool isActive(eng::Engine& e, const std::string& objectName) {
    return e.findObject(objectName) != nullptr;
}

} // namespace testscenes
