#pragma once
#include "app/CommandLine.h"

namespace eng {
class Engine;
}

// Runs the game with no window, audio or GPU, as fast as the CPU allows at a fixed frame step,
// printing a readable report. Returns the process exit code.
int runHeadless(eng::Engine& engine, const CommandLine& cmd);
