#pragma once
#include "replay/Replay.h"

#include <string>

class ReplayRecorder;
namespace eng {
class Engine;
}

// Plays a replay in an engine of its own: the level's scene as the attempt found it (level, vehicle,
// clock, physics phase), then the recorded frames one by one with their steps, axes and presses.
// The scene's ReplayRecorder, set to play back, computes the outcome.
namespace replay {

// Loads the replay's scene into `engine` (fresh, with the game registered). An error line when the
// replay names a level or vehicle this game does not have.
std::string startPlayback(eng::Engine& engine, const Replay& replay);
// Plays frame `index` (in order, from 0).
void playFrame(eng::Engine& engine, const Replay& replay, std::size_t index);
// The playing scene's recorder, if any.
ReplayRecorder* playbackRecorder(eng::Engine& engine);

const char* sceneOf(const Replay& replay);

} // namespace replay
