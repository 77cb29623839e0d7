#pragma once
#include "app/CommandLine.h"

namespace eng {
class Engine;
}

// Runs the game with no window, audio or GPU, as fast as the CPU allows at a fixed frame step,
// printing a readable report. Returns the process exit code.
int runHeadless(eng::Engine& engine, const CommandLine& cmd);

// Plays a replay file headless and prints whether it gives its recorded outcome: 0 when it does,
// 1 when it does not, 2 when the file is refused.
int checkReplayFile(const std::string& file);
