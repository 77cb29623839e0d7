#pragma once
#include <cstdint>

namespace eng {
class Engine;
}

namespace replay {

// A hash of everything a drive depends on besides its inputs: the simulation version, the engine's
// physics settings, the level table, the vehicles' tuning and both driving scenes' ground, route,
// spawn points and lakes. Not the binary: a rebuild that drives the same keeps its replays.
std::uint64_t contentHash(eng::Engine& engine);

} // namespace replay
