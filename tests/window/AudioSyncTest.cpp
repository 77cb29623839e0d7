#include "platform/audio/AudioSource.h"
#include "platform/audio/desktop/ClipSynth.h"
#include "platform/audio/desktop/SdlAudio.h"
#include "platform/engine/Engine.h"

#include <SDL.h>
#include <cmath>
#include <gtest/gtest.h>

using namespace eng;
using eng::desktop::SdlAudio;

namespace {

// The mixer on SDL's dummy driver: it mixes for real, nothing reaches a speaker.
struct Mixer : ::testing::Test {
    Engine engine;
    std::unique_ptr<SdlAudio> audio;
    AudioListener* listener = nullptr;

    // SDL reads the driver hint when its audio starts, so the hint has to be set before SdlAudio
    // is made. The listener is created last, and without an enabled one every channel is expected
    // at volume 0.
    void SetUp() override {
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
        audio = std::make_unique<SdlAudio>(engine.log());
        if (!audio->available()) GTEST_SKIP() << "no audio device, not even the dummy one";
        listener = &engine.activeScene().createObject("Ear").addComponent<AudioListener>();
    }
    // The mixer is destroyed before SDL's audio subsystem is shut down beneath it, and the next
    // test starts audio afresh.
    void TearDown() override {
        audio.reset();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    AudioSource& source(const std::string& clip, bool loop) {
        auto& s = engine.activeScene().createObject("Source " + clip).addComponent<AudioSource>();
        s.clip = clip;
        s.loop = loop;
        return s;
    }
    // Syncs the whole engine, not just this source, then returns a copy of its channel state. The
    // copy does not follow later changes, so tests sync again after each one. A source with no
    // channel reports channel -1.
    SdlAudio::ChannelState sync(const AudioSource& s) {
        audio->sync(engine);
        return audio->channelOf(s.instanceId());
    }
};

} // namespace

TEST_F(Mixer, ChannelsFollowTheirSources) {
    AudioSource& music = source("music", true);
    EXPECT_EQ(sync(music).channel, -1) << "nothing plays before play()";

    music.volume = 0.5f;
    music.play();
    auto st = sync(music);
    EXPECT_TRUE(st.playing);
    EXPECT_EQ(st.clip, "music");
    EXPECT_EQ(st.volume, MIX_MAX_VOLUME / 2);

    music.pause();
    st = sync(music);
    EXPECT_TRUE(st.paused);
    EXPECT_FALSE(st.playing);
    music.resume();
    EXPECT_TRUE(sync(music).playing);

    music.mute = true;
    EXPECT_EQ(sync(music).volume, 0);
    music.mute = false;
    listener->setEnabled(false);
    EXPECT_EQ(sync(music).volume, 0) << "silent while no listener is enabled";
    listener->setEnabled(true);
    EXPECT_EQ(sync(music).volume, MIX_MAX_VOLUME / 2);

    music.object().setActive(false);
    EXPECT_EQ(sync(music).channel, -1) << "an inactive object falls silent";
    music.object().setActive(true);
    music.play();
    EXPECT_TRUE(sync(music).playing);
    music.stop();
    EXPECT_EQ(sync(music).channel, -1);
}

// The player's volume scales every source, each keeping its own balance.
TEST_F(Mixer, TheGameVolumeScalesEverySource) {
    AudioSource& music = source("music", true);
    AudioSource& chime = source("chime", false);
    chime.volume = 0.5f;
    music.play();
    chime.play();
    // The expected channel volume is the source's volume times the game volume times 128: the
    // chime at 0.5 with the game at 0.5 gives 32. A game volume of 3 must give the same as 1, so
    // it is capped and cannot lift a source above its own balance.
    struct Case {
        float game;
        int music, chime;
    } cases[] = {{1.0f, MIX_MAX_VOLUME, MIX_MAX_VOLUME / 2},
                 {0.5f, MIX_MAX_VOLUME / 2, MIX_MAX_VOLUME / 4},
                 {0.0f, 0, 0},
                 {3.0f, MIX_MAX_VOLUME, MIX_MAX_VOLUME / 2}};
    for (const Case& c : cases) {
        engine.audioMix().volume = c.game;
        EXPECT_EQ(sync(music).volume, c.music) << c.game;
        // The sync for the music one line up already covered the chime, so its state is read
        // without another.
        EXPECT_EQ(audio->channelOf(chime.instanceId()).volume, c.chime) << c.game;
    }
}

TEST_F(Mixer, EachSourceHasItsOwnChannelAndAReplayStartsOver) {
    AudioSource& a = source("chime", false);
    AudioSource& b = source("splash", false);
    a.play();
    b.play();
    audio->sync(engine);
    int ca = audio->channelOf(a.instanceId()).channel, cb = audio->channelOf(b.instanceId()).channel;
    EXPECT_GE(ca, 0);
    EXPECT_GE(cb, 0);
    EXPECT_NE(ca, cb);

    // Playing a one-shot again restarts it, even while it still sounds.
    a.play();
    EXPECT_TRUE(sync(a).playing);
    b.object().destroyNow();
    audio->sync(engine);
    EXPECT_EQ(audio->channelOf(b.instanceId()).channel, -1);

    AudioSource& unknown = source("no such sound", false);
    unknown.play();
    EXPECT_EQ(sync(unknown).channel, -1);
    audio->sync(engine);
    EXPECT_EQ(engine.log().count("Audio clip 'no such sound' is not known; the source stays silent"), 1u);
}

TEST_F(Mixer, TheEngineLoopFollowsThePitchAndSuspendPausesEverything) {
    AudioSource& engineSound = source("engine", true);
    engineSound.play();
    engineSound.pitch = 1.8f;
    auto st = sync(engineSound);
    EXPECT_TRUE(st.playing);
    EXPECT_FLOAT_EQ(st.pitch, 1.8f);
    engineSound.pitch = 0.7f;
    EXPECT_FLOAT_EQ(sync(engineSound).pitch, 0.7f);

    // Suspend and resume act on the channels directly, so their effect is read here without a sync
    // in between.
    audio->suspend();
    EXPECT_TRUE(audio->channelOf(engineSound.instanceId()).paused);
    audio->resume();
    EXPECT_TRUE(audio->channelOf(engineSound.instanceId()).playing);

    // A source the game paused stays paused across a suspend and resume.
    engineSound.pause();
    audio->sync(engine);
    audio->suspend();
    audio->resume();
    EXPECT_TRUE(audio->channelOf(engineSound.instanceId()).paused);
}

TEST(ClipSynth, LoopsMeetThemselvesWithoutAClick) {
    auto clips = eng::desktop::synthesiseClips();
    for (const char* name : {"engine", "music", "chime", "splash", "click", "coin"}) {
        ASSERT_TRUE(clips.count(name)) << name;
        const auto& s = clips[name].samples;
        ASSERT_FALSE(s.empty());
        float peak = 0;
        for (float v : s)
            peak = std::max(peak, std::abs(v));
        EXPECT_GT(peak, 0.05f) << name << " is audible";
        EXPECT_LE(peak, 1.0f) << name << " does not clip";
    }
    for (const char* loop : {"engine", "music"}) {
        // Looping plays the first sample straight after the last, so that step is compared with
        // the largest step between neighbours inside the clip. If the largest is 0.20, the wrap
        // may be up to 0.202; a bigger one would be heard as a click on each round.
        const auto& s = clips[loop].samples;
        float jump = std::abs(s.front() - s.back());
        float typical = 0;
        for (std::size_t i = 1; i < s.size(); ++i)
            typical = std::max(typical, std::abs(s[i] - s[i - 1]));
        EXPECT_LE(jump, typical * 1.01f) << loop << ": the wrap is no bigger a step than any inside the loop";
    }
    auto wav = eng::desktop::toWav(clips["click"]);
    // A plain WAV header takes 44 bytes and each sample is stored in 16 bits, so 1000 samples make
    // 2044 bytes.
    EXPECT_EQ(wav.size(), 44 + clips["click"].samples.size() * 2);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
}
