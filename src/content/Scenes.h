#pragma once
#include "data/Names.h"
#include "platform/engine/Engine.h"

#include <functional>

// The game's scenes and resources, in build order: the boot splash first, the main menu right after it.
namespace content {

inline constexpr const char* SplashScene = data::scene::Splash;
inline constexpr const char* MainMenuScene = data::scene::MainMenu;
inline constexpr const char* GamePlayScene = data::scene::GamePlay;
inline constexpr const char* ChallengeScene = data::scene::Challenge;
inline constexpr const char* ShowroomScene = data::scene::Showroom;
inline constexpr const char* MenuScene = data::scene::Menu;
inline constexpr const char* HillScene = data::scene::Hill;

// What the app and the server add to each driving scene's "GameManager" (the recorder and the ghosts
// live in a folder of their own, above this one). Added right after the level-play controller and its
// clock and before the vehicle, so what they step runs before the vehicle's own step.
using GameManagerAdditions = std::function<void(eng::SceneObject& gameManager)>;

// Registers every scene and template with the engine.
void registerGame(eng::Engine& engine, GameManagerAdditions additions = {});

void buildSplash(eng::Scene& scene);
void buildMainMenu(eng::Scene& scene);
void buildShowroom(eng::Scene& scene);
void buildMenuHub(eng::Scene& scene);

} // namespace content
