#pragma once

namespace eng {

// What the player set for all of the game's sound. The backend plays every source at its own volume
// times `volume`, so a scene's balance between its sources stays as authored.
struct AudioMix {
    float volume = 1.0f; // 0..1
};

} // namespace eng
