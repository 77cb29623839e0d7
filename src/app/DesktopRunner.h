#pragma once
#include "app/CommandLine.h"

#include <optional>

namespace eng {
class Engine;
}

// Runs the game in a window until the player quits (or --frames / --seconds run out). Returns the
// exit code, or nothing when no window could be opened, so the caller can run headless instead.
std::optional<int> runDesktop(eng::Engine& engine, const CommandLine& cmd);
