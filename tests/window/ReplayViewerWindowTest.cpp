// Watching a replay in the window: it plays in the game's scene with its progress bar; a damaged
// file is refused.
#include "../content/ScreenBox.h"
#include "../replay/ReplayTestSupport.h"
#include "WindowWorld.h"
#include "app/ReplayViewer.h"
#include "platform/ui/Ui.h"
#include "replay/RecordedGame.h"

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
