#pragma once
#include <map>
#include <string>
#include <vector>

namespace eng::desktop {

// The game's sounds, made at start-up: there are no sound files. Mono samples in -1..1.
struct SynthClip {
    int rate = 44100;
    std::vector<float> samples;
};

// "engine" (a seamless loop whose pitch the player follows), "music" (a seamless loop), "chime",
// "splash", "click", "coin", and for the vehicles "skid" and "wind" (loops whose volume follows the
// slide and the speed) and "thump" (a hard landing).
std::map<std::string, SynthClip> synthesiseClips(int rate = 44100);

// The clip as a 16-bit mono WAV file in memory, for the mixer to convert to its own format.
std::vector<unsigned char> toWav(const SynthClip& clip);

} // namespace eng::desktop
