#pragma once
#include "platform/audio/desktop/ClipSynth.h"
#include "platform/core/Ref.h"

#include <SDL_mixer.h>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace eng {
class Runtime;
class Log;
} // namespace eng

namespace eng::desktop {

// Plays the scene's AudioSources through SDL2_mixer. Each source gets a channel of its own; every
// frame `sync` makes the channels follow the sources (play, pause, stop, mute, volume, pitch).
// Nothing sounds while no AudioListener is enabled. Without an audio device it stays silent.
class SdlAudio {
  public:
    explicit SdlAudio(Log& log);
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    bool available() const { return open_; }
    void sync(Runtime& runtime);
    // The window lost focus: everything pauses where it is, and carries on from there on resume.
    void suspend();
    void resume();

    struct ChannelState {
        int channel = -1;
        bool playing = false; // the mixer is playing it now (not paused)
        bool paused = false;
        int volume = 0; // 0..MIX_MAX_VOLUME
        float pitch = 1.0f;
        std::string clip;
    };
    // What the mixer is doing for a source (by its instance id), for tests.
    ChannelState channelOf(int sourceId) const;

    // The resampling voice of a pitched loop; read on the audio thread.
    struct PitchVoice {
        const SynthClip* clip = nullptr;
        std::atomic<float> pitch{1.0f};
        double position = 0.0;
        double step = 1.0; // clip samples per device frame at pitch 1
        int channels = 2;
    };

  private:
    struct Voice {
        Life life;
        int channel = -1;
        int playCount = 0;
        bool paused = false;
        bool loop = false;
        std::string clip;
    };
    int claimChannel();
    void start(Voice& v, const std::string& clip, bool loop, float pitch);
    void halt(Voice& v);

    Log& log_;
    bool open_ = false;
    bool suspended_ = false;
    int deviceRate_ = 44100;
    int deviceChannels_ = 2;
    bool pitchable_ = false; // the device takes 16-bit samples, which the pitch voice writes
    std::map<std::string, SynthClip> clips_;
    std::map<std::string, Mix_Chunk*> chunks_;
    std::map<int, Voice> voices_;                    // by source instance id
    std::vector<std::unique_ptr<PitchVoice>> pitch_; // by channel, alive as long as the mixer
    int allocated_ = 0;
    std::set<std::string> unknownClips_;
};

} // namespace eng::desktop
