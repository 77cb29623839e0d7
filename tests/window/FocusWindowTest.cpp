/*
 * Sends focus and minimise events to a hidden window and checks that the game's frames, its clock
 * and its sound all stop and later resume. The host's step returns true when it ran a frame and
 * false while the window is away. Ticker counts the frames that reach the scene, and the music
 * source shows the difference between the game's own playing state and the mixer's channel.
 */
#include "WindowWorld.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/desktop/SdlAudio.h"
#include "platform/engine/Engine.h"
#include "platform/engine/desktop/DesktopHost.h"

using namespace eng;

namespace {

struct Ticker : Component {
    int frames = 0;
    void onFrame() override { ++frames; }
};

// Only queues the event; it takes effect when the host's next step reads SDL's queue. The window
// id ties it to this host's window.
void windowEvent(desktop::DesktopHost& host, Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(host.window().sdl());
    e.window.event = what;
    SDL_PushEvent(&e);
}

} // namespace

TEST(FocusWindow, LosingFocusOrMinimisingStopsTheGameAndItsSoundUntilItComesBack) {
    OFFROAD_NEED_DISPLAY();
    Engine engine;
    desktop::HostOptions o;
    o.window.hidden = true;
    o.window.vsync = false;
    desktop::DesktopHost host(engine, o);
    ASSERT_TRUE(host.ok());
    auto& ticker = engine.activeScene().createObject("Ticker").addComponent<Ticker>();
    engine.activeScene().createObject("Ear").addComponent<AudioListener>();
    auto& music = engine.activeScene().createObject("Music").addComponent<AudioSource>();
    music.clip = "music";
    music.loop = true;
    music.play();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(host.step(1.0f / 60));
    ASSERT_EQ(ticker.frames, 3);
    // A machine may have no audio device at all; the frame and clock checks still run there, and
    // only the channel checks are left out.
    bool sound = host.audio().available();
    if (sound) {
        EXPECT_TRUE(host.audio().channelOf(music.instanceId()).playing);
    }

    struct Case {
        Uint8 away, back;
    };
    for (Case c : {Case{SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED},
                   Case{SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED}}) {
        int before = ticker.frames;
        // The clock is compared exactly later on, since even a tiny advance would mean that time
        // ran while away.
        double clock = engine.time().time;
        windowEvent(host, c.away);
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(host.step(1.0f / 60));
        EXPECT_EQ(ticker.frames, before) << "no frame runs while away";
        EXPECT_EQ(engine.time().time, clock) << "and the game clock stands";
        EXPECT_TRUE(music.isPlaying()) << "the game's own state is left as it was";
        if (sound) {
            EXPECT_TRUE(host.audio().channelOf(music.instanceId()).paused);
        }
        windowEvent(host, c.back);
        EXPECT_TRUE(host.step(1.0f / 60));
        // One step gives exactly one frame: the three steps refused while away are not made up
        // afterwards.
        EXPECT_EQ(ticker.frames, before + 1);
        if (sound) {
            EXPECT_TRUE(host.audio().channelOf(music.instanceId()).playing);
        }
    }
}
