#pragma once
#include "service/Verifier.h"

#include <string_view>

namespace server {

// The level limits and gold times, from the game's own level table.
svc::LevelRules gameRules();
// Runs of the game's own autopilot are refused unless this is set (tests and demonstrations).
extern bool acceptAutopilot;
// Plays one replay with the game's libraries, headless.
svc::Verdict verifyWithGame(std::string_view replay);
// What the first replay of a process, or the first of each level, would otherwise wait for (the
// content's hash and the routes it is made of, each level's ground and plants), done when a verify
// worker starts.
void warmVerifier();

} // namespace server
