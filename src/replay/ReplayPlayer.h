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

// What an attempt may take beyond its level's limit: the finish's slow second (two real seconds, with
// the start's), and what pauses and the settings may hold it up by.
inline constexpr double kEndSeconds = 15.0;
inline constexpr double kPausedSeconds = 300.0;
// The window draws at most 240 frames a second; a frame of a replay is never shorter.
inline constexpr double kMostFramesPerSecond = 250.0;
// A month of the game running before the level was started.
inline constexpr double kLatestStart = 31.0 * 86400.0;
// The real seconds an attempt at `level` may last in all.
double longestRealSeconds(int level);

// Empty when `replay` is one of this game's levels as the game plays it: its level, vehicle and scene,
// both terrain seeds, a physics phase under one step of `physicsStep`, a start clock in range, and a
// length its level allows; else the line that says why not. Nothing is played.
std::string checkAgainstLevel(const Replay& replay, float physicsStep);
// Loads the replay's scene into `engine` (fresh, with the game registered). An error line, and
// nothing loaded, when `checkAgainstLevel` refuses it.
std::string startPlayback(eng::Engine& engine, const Replay& replay);
// Plays frame `index` (in order, from 0).
void playFrame(eng::Engine& engine, const Replay& replay, std::size_t index);
// The playing scene's recorder, if any.
ReplayRecorder* playbackRecorder(eng::Engine& engine);

const char* sceneOf(const Replay& replay);

} // namespace replay
