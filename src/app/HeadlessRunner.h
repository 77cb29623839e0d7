#pragma once
#include "app/CommandLine.h"

namespace eng {
class Engine;
}

// Runs the game with no window, audio or GPU, as fast as the CPU allows at a fixed frame step,
// printing a readable report. Returns the process exit code.
// Exit codes: 0 done (or won), 1 the flow failed (or the level was not won), 2 bad arguments (main),
// 3 a save that was asked for never reached the disk; that outranks 1, and the report says both.
constexpr int kExitNotSaved = 3;
int runHeadless(eng::Engine& engine, const CommandLine& cmd);

// Plays a replay file headless and prints whether it gives its recorded outcome: 0 when it does,
// 1 when it does not, 2 when the file is refused.
int checkReplayFile(const std::string& file);
