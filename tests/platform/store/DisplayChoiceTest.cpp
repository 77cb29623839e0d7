#include "platform/store/DisplayChoice.h"
#include "platform/core/Log.h"
#include "platform/store/PrefsStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <unistd.h>

namespace fs = std::filesystem;
using eng::DisplayChoice;

namespace {

struct StoreFile {
    fs::path dir = fs::temp_directory_path() / ("display-" + std::to_string(::getpid()));
    StoreFile() { fs::create_directories(dir); }
    ~StoreFile() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::unique_ptr<eng::PrefsStore> open(eng::Log& log) {
        return eng::PrefsStore::open(dir / eng::PrefsStore::kFileName, log);
    }
};

} // namespace

// What is chosen is what the next start reads, through the file.
TEST(DisplayChoice, EveryChoiceComesBackFromTheFileAsItWasKept) {
    auto choice = [](bool full, int w, int h, bool vsync, int cap, float scale) {
        DisplayChoice c;
        c.fullscreen = full;
        c.width = w;
        c.height = h;
        c.vsync = vsync;
        c.frameCap = cap;
        c.renderScale = scale;
        return c;
    };
    const DisplayChoice cases[] = {
        DisplayChoice{},
        choice(true, 0, 0, false, 144, 0.5f),
        choice(false, 1920, 1080, true, 30, 0.75f),
        choice(false, 0, 0, false, 0, 0.9f),
    };
    for (const DisplayChoice& c : cases) {
        SCOPED_TRACE(c.sizeName() + " cap " + c.frameCapName() + " scale " + c.renderScaleName());
        StoreFile file;
        eng::Log log;
        c.save(*file.open(log));
        EXPECT_EQ(DisplayChoice::load(*file.open(log), &log), c);
        for (const auto& line : log.lines())
            EXPECT_EQ(line.find("Display: ignoring"), std::string::npos) << line;
    }
}

TEST(DisplayChoice, NothingStoredIsAWindowOfTheDefaultSizeWithVsync) {
    auto prefs = eng::PrefsStore::inMemory();
    const DisplayChoice c = DisplayChoice::load(*prefs);
    EXPECT_FALSE(c.fullscreen);
    EXPECT_EQ(c.sizeName(), "1280 x 720");
    EXPECT_TRUE(c.vsync);
    EXPECT_EQ(c.frameCapName(), "Off");
    EXPECT_EQ(c.renderScaleName(), "100%");
}

// A value no settings screen writes (an edited file, another version) is logged and read as its
// default; the other choices stand.
TEST(DisplayChoice, AValueOutOfRangeIsLoggedAndReadAsItsDefault) {
    struct Case {
        const char* what;
        void (*store)(eng::PrefsStore&);
        bool (*isDefault)(const DisplayChoice&);
    };
    const Case cases[] = {
        {"a tiny window", [](eng::PrefsStore& p) { p.setInt(DisplayChoice::kWidthKey, 10); },
         [](const DisplayChoice& c) { return c.width == 1280 && c.height == 720; }},
        {"a negative height",
         [](eng::PrefsStore& p) {
             p.setInt(DisplayChoice::kWidthKey, 1600);
             p.setInt(DisplayChoice::kHeightKey, -900);
         },
         [](const DisplayChoice& c) { return c.width == 1280 && c.height == 720; }},
        {"a frame cap of 5", [](eng::PrefsStore& p) { p.setInt(DisplayChoice::kFrameCapKey, 5); },
         [](const DisplayChoice& c) { return c.frameCap == 0; }},
        {"a render scale of 3", [](eng::PrefsStore& p) { p.setFloat(DisplayChoice::kRenderScaleKey, 3.0f); },
         [](const DisplayChoice& c) { return c.renderScale == 1.0f; }},
        {"a render scale of NaN",
         [](eng::PrefsStore& p) {
             p.setFloat(DisplayChoice::kRenderScaleKey, std::numeric_limits<float>::quiet_NaN());
         },
         [](const DisplayChoice& c) { return c.renderScale == 1.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto prefs = eng::PrefsStore::inMemory();
        prefs->setInt(DisplayChoice::kVsyncKey, 0);
        c.store(*prefs);
        eng::Log log;
        const DisplayChoice read = DisplayChoice::load(*prefs, &log);
        EXPECT_TRUE(c.isDefault(read));
        EXPECT_FALSE(read.vsync) << "the other choices stand";
        ASSERT_FALSE(log.lines().empty());
        EXPECT_NE(log.lines().back().find("Display: ignoring"), std::string::npos) << log.lines().back();
    }
}

// The settings' rows go round their choices and back to the first.
TEST(DisplayChoice, EachRowGoesRoundItsChoices) {
    DisplayChoice c;
    std::vector<std::string> sizes, caps, scales;
    for (int i = 0; i < 5; ++i) {
        sizes.push_back(c.sizeName());
        caps.push_back(c.frameCapName());
        scales.push_back(c.renderScaleName());
        c.nextSize();
        c.nextFrameCap();
        c.nextRenderScale();
    }
    EXPECT_EQ(sizes,
              (std::vector<std::string>{"1280 x 720", "1600 x 900", "1920 x 1080", "Desktop", "1280 x 720"}));
    EXPECT_EQ(caps, (std::vector<std::string>{"Off", "30", "60", "120", "144"}));
    EXPECT_EQ(scales, (std::vector<std::string>{"100%", "90%", "75%", "50%", "100%"}));
}
