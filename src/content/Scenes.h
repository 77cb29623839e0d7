#pragma once
#include "data/Names.h"
#include "platform/engine/Engine.h"

// The game's scenes and resources, in build order: the boot splash first, the main menu right after it.
namespace content {

inline constexpr const char* SplashScene = data::scene::Splash;
inline constexpr const char* MainMenuScene = data::scene::MainMenu;
inline constexpr const char* GamePlayScene = data::scene::GamePlay;
inline constexpr const char* ChallengeScene = data::scene::Challenge;
inline constexpr const char* ShowroomScene = data::scene::Showroom;
inline constexpr const char* MenuScene = data::scene::Menu;
inline constexpr const char* HillScene = data::scene::Hill;

// Registers every scene and template with the engine.
void registerGame(eng::Engine& engine);

void buildSplash(eng::Scene& scene);
void buildMainMenu(eng::Scene& scene);
void buildShowroom(eng::Scene& scene);
void buildMenuHub(eng::Scene& scene);

} // namespace content
