#pragma once
#include "replay/Replay.h"

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

// The run a level's gold time is measured against: the autopilot's drive of the level in the first
// vehicle (the medal times are 1.05, 1.2 and 1.4 times it). A ghost drives it slowed to finish on the
// gold time, so beating that ghost earns gold.
//
// It is recorded by this game from its current content, so it is never out of date: the library keeps
// it beside the best runs and records it again when the content or simulation version moves on.
// Recording drives a whole level, so the game does it in a process of its own (the drive uses the
// game's process-wide state, and a frame must never wait for it).
namespace replay {

// The vehicle the medal times are measured with.
inline constexpr int kGoldVehicle = 0;

// Drives `level` with the autopilot in an engine of its own and returns its won run; nothing when the
// level has no gold time or the drive does not win. Nothing else in the process may run the game's
// engine meanwhile.
std::optional<Replay> recordGoldRun(int level);
// The autopilot's drive of `level` in `vehicle`, won or not (or cut at `maxSeconds` of game time when
// given); nothing for a level or vehicle this game has not. The same conditions hold.
std::optional<Replay> recordAutopilotRun(int level, int vehicle, double maxSeconds = 0.0);

// The hidden command line mode behind makeGoldRun: records the level's gold run into `file`.
// Exit code 0 when written.
int runGoldRecorder(int level, const std::filesystem::path& file);

// Runs `program --gold-run LEVEL FILE` and waits for it; true once `file` holds the run. Gives up,
// killing the process, as soon as `cancel` is set (checked every few milliseconds).
bool makeGoldRun(const std::string& program, int level, const std::filesystem::path& file,
                 const std::atomic<bool>& cancel);

// The gold time's pace for a run: how much of the run's game time passes per second of the level,
// so that its finish falls on `goldMs`. 1 when either is unknown.
double goldPace(const Replay& run, std::uint32_t goldMs);

} // namespace replay
