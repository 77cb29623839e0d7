#pragma once
#include <functional>
#include <string>

namespace eng {
class Engine;
namespace desktop {
class DesktopHost;
}
} // namespace eng

// Watches a replay in the window: the recorded frames play in the game's own scene, step for step as
// they were driven. Space pauses; Up and Down double and halve the speed (x0.25 to x8); Left and
// Right seek ten seconds; Enter switches between the chase camera, an orbit round the vehicle and a
// free camera (W, A, S, D move it); Escape (the gamepad's B) leaves. A bar along the bottom shows where
// the replay is, with its checkpoints marked, and the keys. At the end "Replay finished" offers Watch
// again (Enter) and Close. Watching changes nothing saved: the store keeps what the run writes in
// memory only, and nothing of it is kept, submitted or counted towards achievements. Returns the exit code: 2
// for a file it refuses, else 0 when the window closes. `maxFrames` (when not negative) ends it after that
// many window frames, and `until` (when set) as soon as it says so.
int watchReplay(eng::Engine& engine, eng::desktop::DesktopHost& host, const std::string& file,
                long maxFrames = -1, const std::function<bool()>& until = {});
