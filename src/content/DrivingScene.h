#pragma once
#include "content/Levels.h"
#include "content/Scenes.h"
#include "platform/engine/Engine.h"

class GameMaster;
class ScoreManager;
class TimeCounter;
namespace eng {
class Animation;
class Image;
class Text;
} // namespace eng

namespace content {

// "GamePlay" (hills) and "Challenge" (mountains): terrain, route, checkpoint, spawner, destination,
// water, scoring chains, the level-play controller and its panels.
void buildDrivingScene(eng::Scene& scene, DrivingKind kind, const GameManagerAdditions& additions = {});
// The level-play controller's panels and what it and its clock write.
struct Hud {
    eng::SceneObject* gamePlay;
    eng::SceneObject* pause;
    eng::SceneObject* gameOver;
    eng::SceneObject* levelComplete;
    eng::SceneObject* loading;
    eng::SceneObject* settings;
    eng::Text* clock;
    eng::Text* countdown;
    eng::Text* damage;
    eng::Text* coins;
    eng::Text* pauseCoins;
    eng::Animation* coinPulse;
    eng::Image* splash;
};

// The level-play controller ("GameManager") with its clock, music and panels, and the coin counter:
// the part of a driving scene every level has, whatever its ground (the tests' small scenes too).
struct Controller {
    GameMaster& gm;
    TimeCounter& timer;
    ScoreManager& score;
    Hud hud;
};
Controller buildController(eng::Scene& scene, const GameManagerAdditions& additions = {});

// "Hill": a free drive on the hills with the car chosen in the showroom ("CarIndex").
void buildHillScene(eng::Scene& scene);

// The vehicle templates: "Vehicles/<garage name>" in the garage's order, and the same five under
// "PlayerVehicles/<showroom name>".
void registerVehicleTemplates(eng::Engine& engine);
eng::TemplateRef garageVehicle(eng::Engine& engine, int index);

// Names of the objects tests and runners look for.
inline constexpr const char* kCheckpointObject = "CheckPoint";
inline constexpr const char* kDestinationObject = "Destination";
inline constexpr const char* kGameManagerObject = "GameManager";

} // namespace content
