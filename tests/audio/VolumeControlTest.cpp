/*
 * Checks how VolumeControl carries a volume between the store, a slider and an audio source.
 * VolumeScene writes the stored value first, then loads a settings panel holding the control and
 * runs one frame, so each test begins after start-up. From there the slider drives the source on
 * each frame, and engine shutdown writes the volume back.
 */
#include "audio/VolumeControl.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Ui.h"
#include "progress/Keys.h"

#include <gtest/gtest.h>

#include <optional>

using namespace eng;

namespace {

struct Setup {
    bool withSlider = true;
    bool panelOpen = true;
    float sceneVolume = 0.7f;
};

struct VolumeScene {
    Engine engine;
    Ref<VolumeControl> control;
    Ref<AudioSource> source;
    Ref<Slider> slider;

    explicit VolumeScene(std::optional<float> stored, Setup setup = {}) {
        if (stored) engine.prefs().setFloat(keys::CurVol, *stored);
        engine.addScene("Menu", [&](Scene& s) {
            auto& panel = s.createObject("SettingsPanel");
            auto& o = s.createObject("Volume", &panel);
            source = o.addComponent<AudioSource>();
            // The default of 0.7 matches none of the volumes expected after a restore, so a source
            // left untouched would fail the first test.
            source->volume = setup.sceneVolume;
            control = o.addComponent<VolumeControl>();
            if (setup.withSlider)
                control->Slider = slider = s.createObject("VolumeSlider", &panel).addComponent<Slider>();
            // Closing the panel inside the builder means the control is inactive before the first
            // frame and never starts.
            panel.setActive(setup.panelOpen);
        });
        engine.loadSceneNow("Menu");
        engine.frame(0.02f);
    }
};

} // namespace

TEST(VolumeControl, StartRestoresTheStoredVolumeOnSourceAndSlider) {
    struct Case {
        std::optional<float> stored;
        float expected;
    };
    for (Case c : {Case{std::nullopt, 1.0f}, Case{0.3f, 0.3f}, Case{0.0f, 0.0f}, Case{7.0f, 1.0f},
                   Case{-1.0f, 0.0f}}) {
        VolumeScene v(c.stored);
        const std::string label = c.stored ? std::to_string(*c.stored) : "absent";
        EXPECT_FLOAT_EQ(v.source->volume, c.expected) << label;
        EXPECT_FLOAT_EQ(v.slider->value(), c.expected) << label;
        EXPECT_TRUE(v.source->isPlaying());
        // A slider left at another value would overwrite the source on this second frame.
        v.engine.frame(0.02f);
        EXPECT_FLOAT_EQ(v.source->volume, c.expected) << "the slider keeps it there: " << label;
    }
}

TEST(VolumeControl, SliderDrivesTheVolumeAndQuitStoresIt) {
    VolumeScene v(0.3f);
    v.slider->setValue(0.45f);
    v.engine.frame(0.02f);
    EXPECT_FLOAT_EQ(v.source->volume, 0.45f);
    v.engine.shutdown();
    EXPECT_FLOAT_EQ(v.engine.prefs().getFloat(keys::CurVol), 0.45f);
}

TEST(VolumeControl, WithoutASliderLogsAndKeepsTheScenesVolume) {
    // The stored 0.2 is not applied without a slider. The source stays at 0.7, and the quit then
    // replaces 0.2 with 0.7.
    VolumeScene v(0.2f, {.withSlider = false, .sceneVolume = 0.7f});
    EXPECT_TRUE(v.engine.log().contains("No Slider Dectected"));
    v.engine.runFrames(3, 0.02f);
    EXPECT_FLOAT_EQ(v.source->volume, 0.7f);
    v.engine.shutdown();
    EXPECT_FLOAT_EQ(v.engine.prefs().getFloat(keys::CurVol), 0.7f) << "the quit-time store still runs";
}

TEST(VolumeControl, AControlThatNeverStartedLeavesTheStoredVolumeAlone) {
    // The scene's 1.0 differs from the stored 0.25, so a store at quit would show.
    VolumeScene v(0.25f, {.panelOpen = false, .sceneVolume = 1.0f});
    v.engine.runFrames(3, 0.02f);
    v.engine.shutdown();
    EXPECT_FLOAT_EQ(v.engine.prefs().getFloat(keys::CurVol), 0.25f);
}
