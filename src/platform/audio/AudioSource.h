#pragma once
#include "platform/core/Component.h"

#include <string>

namespace eng {

// A sound emitter. The state lives here; the desktop mixer follows it every frame, headless nothing
// plays. A disabled source (or one on an inactive object) is silent and reports not playing.
class AudioSource : public Component {
  public:
    std::string clip; // name of a synthesised clip ("engine", "chime", "splash", "music", ...)
    bool loop = false;
    bool playOnAwake = false;
    bool mute = false;
    float volume = 1.0f;
    float pitch = 1.0f;
    // Played at `volume` times the game's volume (Engine::audioMix); false for a source whose volume
    // already is the game's volume, which would otherwise be turned down twice.
    bool followsGameVolume = true;

    void play();
    void pause();
    void resume();
    void stop();
    bool isPlaying() const { return playing_ && !paused_ && liveAndEnabled(); }
    bool paused() const { return paused_; }
    int playCount() const { return playCount_; } // times play() was called, for tests

    void onEnable() override;
    void onDisable() override;

  private:
    bool playing_ = false;
    bool paused_ = false;
    int playCount_ = 0;
};

// The ear of the scene; the desktop mixer is silent while no listener is enabled.
class AudioListener : public Component {};

} // namespace eng
