#include "platform/audio/desktop/SdlAudio.h"
#include "platform/audio/AudioMix.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Runtime.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>

namespace eng::desktop {

namespace {

// Replaces the channel's samples by the clip read at the source's pitch: the mixer itself cannot
// change a chunk's speed. Runs on the audio thread.
void pitchEffect(int, void* stream, int len, void* udata) {
    auto* v = static_cast<SdlAudio::PitchVoice*>(udata);
    // Returning here leaves the mixer's own samples in the stream, so the clip plays at its normal
    // speed.
    if (!v->clip || v->clip->samples.empty()) return;
    const std::vector<float>& s = v->clip->samples;
    const double n = double(s.size());
    auto* out = static_cast<Sint16*>(stream);
    // `len` is in bytes: 4096 bytes of 16-bit stereo are 4096 / 2 / 2 = 1024 frames.
    int frames = len / int(sizeof(Sint16)) / v->channels;
    double step = v->step * std::clamp(double(v->pitch.load(std::memory_order_relaxed)), 0.05, 4.0);
    double pos = v->position;
    for (int f = 0; f < frames; ++f) {
        std::size_t i = std::size_t(pos);
        double frac = pos - double(i);
        // Linear interpolation between neighbours. `pos` stays below `n`, so `i` is in range, and
        // the modulo blends the last sample into the first to keep the loop seamless.
        float a = s[i], b = s[(i + 1) % s.size()];
        auto sample = Sint16(std::lround(std::clamp(a + float(frac) * (b - a), -1.0f, 1.0f) * 32767.0f));
        for (int c = 0; c < v->channels; ++c)
            out[f * v->channels + c] = sample;
        pos += step;
        if (pos >= n) pos = std::fmod(pos, n);
    }
    // Kept for the next buffer; without it each buffer would start at the old place and the loop
    // would stutter.
    v->position = pos;
}

} // namespace

SdlAudio::SdlAudio(Log& log) : log_(log) {
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log_.warn(std::string("No audio: ") + SDL_GetError());
        return;
    }
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        log_.warn(std::string("No audio: ") + Mix_GetError());
        return;
    }
    open_ = true;
    Uint16 format = 0;
    // The device may run with other settings than those asked for, so the real ones decide the
    // pitch step and whether the effect can write its samples.
    Mix_QuerySpec(&deviceRate_, &format, &deviceChannels_);
    pitchable_ = format == AUDIO_S16SYS && deviceChannels_ > 0;
    clips_ = synthesiseClips();
    for (auto& [name, clip] : clips_) {
        std::vector<unsigned char> wav = toWav(clip);
        // The mixer converts the data into a buffer of its own, so `wav` can go at the end of the
        // pass. The final 1 makes the mixer close the stream.
        Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), int(wav.size())), 1);
        if (chunk)
            chunks_[name] = chunk;
        else
            log_.warn("Audio clip '" + name + "' could not be loaded: " + Mix_GetError());
    }
    allocated_ = Mix_AllocateChannels(32);
}

// Channels stop before their chunks are freed. The pitch voices are members, destroyed after this
// body, when the mixer is closed and its thread no longer reads them.
SdlAudio::~SdlAudio() {
    if (!open_) return;
    Mix_HaltChannel(-1);
    for (auto& [name, chunk] : chunks_)
        Mix_FreeChunk(chunk);
    Mix_CloseAudio();
}

// Picks the lowest channel no voice holds: with 0, 1 and 3 taken it gives 2. A finished one-shot
// still counts as held until `halt` clears its voice. When all 32 are taken, it asks for 64; -1
// means the mixer gave too few.
int SdlAudio::claimChannel() {
    std::set<int> used;
    for (auto& [id, v] : voices_)
        if (v.channel >= 0) used.insert(v.channel);
    int ch = 0;
    while (used.count(ch))
        ++ch;
    if (ch >= allocated_) allocated_ = Mix_AllocateChannels(std::max(ch + 1, allocated_ * 2));
    return ch < allocated_ ? ch : -1;
}

void SdlAudio::halt(Voice& v) {
    // The check matters: the mixer takes channel -1 to mean all channels, so a voice without one
    // would silence everything.
    if (v.channel >= 0) Mix_HaltChannel(v.channel);
    v.channel = -1;
    v.paused = false;
}

// On any early return the voice is left with channel -1, so `sync` tries again next frame while
// the source still wants to play. That is why an unknown clip is remembered and logged once.
void SdlAudio::start(Voice& v, const std::string& clip, bool loop, float pitch) {
    halt(v);
    if (clip.empty()) return; // a source without a clip has nothing to play
    auto it = chunks_.find(clip);
    if (it == chunks_.end()) {
        if (unknownClips_.insert(clip).second)
            log_.warn("Audio clip '" + clip + "' is not known; the source stays silent");
        return;
    }
    int ch = claimChannel();
    if (ch < 0) return;
    // Loops follow the source's pitch (the engine sound); one-shots play as made.
    if (loop && pitchable_) {
        // Growing the vector moves only the pointers, so voices already registered with the audio
        // thread keep their addresses.
        if (int(pitch_.size()) <= ch) pitch_.resize(std::size_t(ch) + 1);
        if (!pitch_[std::size_t(ch)]) pitch_[std::size_t(ch)] = std::make_unique<PitchVoice>();
        // The channel is halted, so no effect reads this voice until it is registered below.
        PitchVoice& pv = *pitch_[std::size_t(ch)];
        pv.clip = &clips_.at(clip);
        pv.position = 0;
        // A 44100 Hz clip on a 48000 Hz device advances 0.91875 samples per frame, which keeps its
        // pitch right.
        pv.step = double(pv.clip->rate) / double(deviceRate_);
        pv.channels = deviceChannels_;
        pv.pitch = pitch;
    }
    if (Mix_PlayChannel(ch, it->second, loop ? -1 : 0) < 0) {
        log_.warn("Audio clip '" + clip + "' could not be played: " + Mix_GetError());
        return;
    }
    // Halting a channel drops its effects, so the effect is registered anew at every start.
    if (loop && pitchable_) Mix_RegisterEffect(ch, pitchEffect, nullptr, pitch_[std::size_t(ch)].get());
    v.channel = ch;
    v.clip = clip;
    v.loop = loop;
    v.paused = false;
    if (suspended_) Mix_Pause(ch);
}

void SdlAudio::sync(Runtime& runtime) {
    if (!open_ || suspended_) return;
    bool listening = false;
    const AudioMix* mix = runtime.services().find<AudioMix>();
    const float gameVolume = mix ? std::clamp(mix->volume, 0.0f, 1.0f) : 1.0f;
    for (AudioListener* l : runtime.all<AudioListener>())
        listening = listening || l->enabled();

    std::set<int> seen;
    for (AudioSource* src : runtime.all<AudioSource>()) {
        int id = src->instanceId();
        seen.insert(id);
        auto [it, made] = voices_.try_emplace(id);
        Voice& v = it->second;
        if (made) v.life = src->life();
        bool want = src->isPlaying();
        bool replayed = src->playCount() != v.playCount;
        v.playCount = src->playCount();
        if (want) {
            if (v.channel < 0 || replayed || v.clip != src->clip || v.loop != src->loop)
                start(v, src->clip, src->loop, src->pitch);
            else if (v.paused) {
                Mix_Resume(v.channel);
                v.paused = false;
            }
        } else if (src->paused() && src->liveAndEnabled() && v.channel >= 0) {
            if (!v.paused) Mix_Pause(v.channel);
            v.paused = true;
        } else {
            halt(v);
        }
        if (v.channel >= 0) {
            const float master = src->followsGameVolume ? gameVolume : 1.0f;
            int volume = (listening && !src->mute)
                             ? int(std::lround(std::clamp(src->volume, 0.0f, 1.0f) * master * MIX_MAX_VOLUME))
                             : 0;
            Mix_Volume(v.channel, volume);
            if (v.loop && pitchable_ && std::size_t(v.channel) < pitch_.size() &&
                pitch_[std::size_t(v.channel)])
                pitch_[std::size_t(v.channel)]->pitch.store(src->pitch, std::memory_order_relaxed);
        }
    }
    // Sources gone or on inactive objects fall silent.
    for (auto it = voices_.begin(); it != voices_.end();) {
        if (seen.count(it->first)) {
            ++it;
            continue;
        }
        halt(it->second);
        it = voices_.erase(it);
    }
}

// The voices' own `paused` flags stay as they were, so `resume` can leave alone the sources that
// were paused by themselves.
void SdlAudio::suspend() {
    if (!open_ || suspended_) return;
    suspended_ = true;
    Mix_Pause(-1);
}

void SdlAudio::resume() {
    if (!open_ || !suspended_) return;
    suspended_ = false;
    for (auto& [id, v] : voices_)
        if (v.channel >= 0 && !v.paused) Mix_Resume(v.channel);
}

SdlAudio::ChannelState SdlAudio::channelOf(int sourceId) const {
    ChannelState s;
    auto it = voices_.find(sourceId);
    if (it == voices_.end() || it->second.channel < 0 || !open_) return s;
    const Voice& v = it->second;
    s.channel = v.channel;
    s.paused = Mix_Paused(v.channel) != 0;
    // The mixer counts a paused channel as playing, hence the second test.
    s.playing = Mix_Playing(v.channel) != 0 && !s.paused;
    // Volume -1 only asks for the current value.
    s.volume = Mix_Volume(v.channel, -1);
    s.clip = v.clip;
    if (v.loop && std::size_t(v.channel) < pitch_.size() && pitch_[std::size_t(v.channel)])
        s.pitch = pitch_[std::size_t(v.channel)]->pitch.load();
    return s;
}

} // namespace eng::desktop
