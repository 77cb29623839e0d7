#pragma once
#include "platform/engine/Engine.h"

namespace replay {

// The recorder of every attempt and the two ghosts, added to a driving scene's game manager.
void addRecording(eng::SceneObject& gameManager);

// The game as the app and the server run it: the game's scenes, each attempt recorded, the ghosts
// shown.
void registerRecordedGame(eng::Engine& engine);

} // namespace replay
