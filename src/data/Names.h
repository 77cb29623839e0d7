#pragma once

// Names that components and scene builders must agree on, written once.
namespace data {

// The game's scenes, by the names they are loaded with.
namespace scene {
inline constexpr const char* Splash = "Splash";
inline constexpr const char* MainMenu = "MainMenu";
inline constexpr const char* GamePlay = "GamePlay";
inline constexpr const char* Challenge = "Challenge";
inline constexpr const char* Showroom = "Showroom";
inline constexpr const char* Menu = "Menu";
inline constexpr const char* Hill = "Hill";
} // namespace scene

// The level-play controller's panels: the object names, and the values of its `PanelName`.
namespace panel {
inline constexpr const char* GamePlay = "GamePlayPanel";
inline constexpr const char* Pause = "PausePanel";
inline constexpr const char* GameOver = "GameOverPanel";
inline constexpr const char* LevelComplete = "LevelCompletPanel";
} // namespace panel

// Where the vehicle templates are registered: a prefix, then the vehicle's garage or showroom name.
namespace templates {
inline constexpr const char* GarageVehicles = "Vehicles/";
inline constexpr const char* PlayerVehicles = "PlayerVehicles/";
} // namespace templates

// Objects that one component looks up by name in a scene another builds.
namespace object {
inline constexpr const char* ClimbArrow = "Level5Arrow"; // the way from a level's start
} // namespace object

} // namespace data
