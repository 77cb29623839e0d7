#pragma once
#include "platform/core/Engine.h"

// The game's scenes and resources, in build order: the boot splash first, the main menu right after it.
namespace content {

inline constexpr const char* SplashScene = "Splash";
inline constexpr const char* MainMenuScene = "MainMenu";
inline constexpr const char* GamePlayScene = "GamePlay";
inline constexpr const char* ChallengeScene = "Challenge";
inline constexpr const char* ShowroomScene = "Showroom";
inline constexpr const char* MenuScene = "Menu";
inline constexpr const char* HillScene = "Hill";

// Registers every scene and template with the engine.
void registerGame(eng::Engine& engine);

void buildSplash(eng::Scene& scene);
void buildMainMenu(eng::Scene& scene);
void buildShowroom(eng::Scene& scene);
void buildMenuHub(eng::Scene& scene);

} // namespace content
