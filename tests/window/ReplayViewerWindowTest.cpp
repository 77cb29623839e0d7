// Watching a replay in the window: it plays in the game's scene with its progress bar; a damaged
// file is refused.
#include "../content/ScreenBox.h"
#include "../replay/ReplayTestSupport.h"
#include "WindowWorld.h"
#include "app/ReplayViewer.h"
#include "platform/store/PrefsStore.h"
#include "platform/ui/Ui.h"
#include "replay/RecordedGame.h"

#include <SDL2/SDL.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(ReplayViewerWindow, AReplayPlaysWithItsBarAndADamagedOneIsRefused) {
    OFFROAD_NEED_DISPLAY();
    const fs::path file =
        fs::temp_directory_path() / ("offroad-viewer-" + std::to_string(::getpid()) + ".orr");
    auto bytes = replay::encode(replaytest::recordAutopilot(3).replay);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    replaytest::resetStatics();
    {
        WindowWorld w;
        ASSERT_TRUE(w.host->ok());
        replay::registerRecordedGame(w.engine);
        EXPECT_EQ(watchReplay(w.engine, *w.host, file.string(), 90), 0);
        auto* rec = w.engine.first<ReplayRecorder>();
        ASSERT_NE(rec, nullptr);
        EXPECT_TRUE(rec->playback);
        EXPECT_GE(rec->replay().frames.size(), 60u); // it played, about a frame a window frame
        EXPECT_NE(w.engine.findObject("ReplayBarFill"), nullptr);
        EXPECT_NE(w.engine.findObject("ReplayBarCheckpoint"), nullptr);
        // Watching, not driving: the run's own buttons are gone, and the bar and its label leave the
        // speed panel clear.
        EXPECT_EQ(w.engine.findObject("PauseButton"), nullptr);
        EXPECT_EQ(w.engine.findObject("ResetButton"), nullptr);
        auto box = [&](const char* name) {
            return uitest::screenBox(*w.engine.findObject(name)->getComponent<eng::UiElement>());
        };
        const uitest::Box speed = box("SpeedBack");
        for (const char* part : {"ReplayBar", "ReplayBarLabel"}) {
            const uitest::Box b = box(part);
            const bool apart = b.right <= speed.left || b.left >= speed.right || b.bottom <= speed.top + 4 ||
                               b.top >= speed.bottom - 4;
            EXPECT_TRUE(apart) << part << " over the speed panel";
        }
        w.frames(1);
        w.save("replay.png");

        bytes[bytes.size() / 3] ^= 1;
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        EXPECT_EQ(watchReplay(w.engine, *w.host, file.string(), 5), 2);
    }
    replaytest::resetStatics();
    fs::remove(file);
}

// Watching a replay to its end and again changes nothing of the player's save; at the end it says so
// and offers to watch again or close, and Escape (the gamepad's B) leaves.
TEST(ReplayViewerWindow, WatchingChangesNothingSavedAndEndsWithWatchAgainOrClose) {
    OFFROAD_NEED_DISPLAY();
    const fs::path dir = fs::temp_directory_path() / ("offroad-viewer-save-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "best-L01.orr";
    const replay::Replay run = replaytest::recordAutopilot(1).replay;
    ASSERT_TRUE(run.outcome.won());
    auto bytes = replay::encode(run);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    replaytest::resetStatics();
    const fs::path save = dir / eng::PrefsStore::kFileName;
    {
        eng::Log log;
        auto prefs = eng::PrefsStore::open(save, log);
        prefs->setInt("HightScore", 960);
        prefs->setInt("currentVehicle", 1);
        // What is checked here is the viewer's flow and the save, not pixels: the whole run is drawn
        // frame by frame, so Low in a small window keeps it quick on a busy machine.
        prefs->setInt("GraphicsQuality", 2);
        ASSERT_TRUE(prefs->close());
    }
    // A key pressed (and held) from the next window frame.
    auto pushKey = [](eng::desktop::DesktopHost& host, SDL_Scancode key) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = SDL_GetWindowID(host.window().sdl());
        e.key.keysym.scancode = key;
        e.key.state = SDL_PRESSED;
        SDL_PushEvent(&e);
    };
    {
        eng::Log bootLog;
        eng::EngineConfig config;
        config.headless = false;
        config.prefs = eng::PrefsStore::open(save, bootLog);
        eng::Engine engine(std::move(config));
        auto o = testHostOptions();
        o.window.width = 480;
        o.window.height = 270;
        eng::desktop::DesktopHost host(engine, o);
        ASSERT_TRUE(host.ok());
        replay::registerRecordedGame(engine);
        // To the end at twice the speed, and the end says what next: watched until its panel has
        // stood a while, however slow the machine draws (the frame count only bounds a fault).
        pushKey(host, SDL_SCANCODE_UP);
        int endedFor = 0;
        const auto endStood = [&] { return engine.findObject("ReplayFinished") && ++endedFor > 30; };
        EXPECT_EQ(watchReplay(engine, host, file.string(), long(run.frames.size()) * 4, endStood), 0);
        ASSERT_NE(engine.findObject("ReplayFinished"), nullptr);
        EXPECT_EQ(engine.findObject("ReplayFinishedTitle")->getComponent<eng::Text>()->text,
                  "Replay finished");
        EXPECT_NE(engine.findObject("WatchAgainButton"), nullptr);
        EXPECT_NE(engine.findObject("CloseReplayButton"), nullptr);
        EXPECT_EQ(engine.findObject("LoadingSplash"), nullptr) << "no overlay that nothing ends";
        EXPECT_NE(engine.findObject("ReplayKeys"), nullptr) << "its keys are on screen";
        EXPECT_GT(engine.prefs().getInt("HightScore"), 960) << "the run paid, in the viewer's own store";
        // Escape leaves, where it used to press the recorded game's buttons.
        pushKey(host, SDL_SCANCODE_ESCAPE);
        EXPECT_EQ(watchReplay(engine, host, file.string(), 300), 0);
        EXPECT_TRUE(engine.app().quitRequested());
        engine.shutdown();
    }
    {
        eng::Log log;
        auto prefs = eng::PrefsStore::open(save, log);
        EXPECT_EQ(prefs->getInt("HightScore"), 960) << "watching paid nothing";
        EXPECT_EQ(prefs->getInt("currentVehicle"), 1) << "nor chose a vehicle";
        EXPECT_FALSE(prefs->hasKey("BestTimeMs1")) << "nor kept a best time";
        EXPECT_FALSE(prefs->hasKey("ML2")) << "nor opened a level";
    }
    replaytest::resetStatics();
    fs::remove_all(dir);
}
