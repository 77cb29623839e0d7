#pragma once
#include "service/Verifier.h"

#include <string_view>

namespace server {

// The level limits and gold times, from the game's own level table.
svc::LevelRules gameRules();
// Plays one replay with the game's libraries, headless.
svc::Verdict verifyWithGame(std::string_view replay);

} // namespace server
