// The sound settings' one owner, seen from the screens that apply them.
#include "audio/SoundSettings.h"
#include "../play/TestScenes.h"
#include "progress/Keys.h"

#include <gtest/gtest.h>

#include <optional>

using namespace eng;

// The game hands each vehicle its switch as it places it: only an explicit "False" silences it.
TEST(SoundSettings, ASpawnedVehicleKeepsItsSoundsUnlessTheSwitchSaysFalse) {
    struct Case {
        const char* stored; // null: key absent
        bool soundsActive;
    };
    for (Case c : {Case{"False", false}, Case{"True", true}, Case{nullptr, true}, Case{"", true},
                   Case{"false", true}}) {
        SCOPED_TRACE(c.stored ? c.stored : "(absent)");
        Engine e;
        testscenes::resetStatics();
        if (c.stored) e.prefs().setString(keys::SoundOn, c.stored);
        testscenes::registerLevelScenes(e);
        e.loadSceneNow("GamePlay");
        e.runFrames(2, 0.02f);
        SceneObject* vehicle = e.findTagged("Player");
        ASSERT_NE(vehicle, nullptr);
        SceneObject* sounds = vehicle->findChild("All Audio Sources");
        ASSERT_NE(sounds, nullptr);
        EXPECT_EQ(sounds->switchedOn(), c.soundsActive);
        testscenes::resetStatics();
    }
}

TEST(SoundSettings, TheVolumeIsStoredOnlyWhenItChangesAndReachesTheMixer) {
    struct Case {
        std::optional<float> stored;
        float set;
        std::optional<float> after; // what the store holds afterwards
    };
    // Values are limited to 0..1 before they are stored: with 0.4 stored, setting 2.0 stores 1.0
    // and setting -1.0 stores 0.0.
    const Case cases[] = {
        {std::nullopt, 1.0f, std::nullopt}, // full volume is what an absent key means
        {std::nullopt, 0.4f, 0.4f},         {0.4f, 0.4f, 0.4f}, {0.4f, 2.0f, 1.0f}, {0.4f, -1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Engine e;
        if (c.stored) e.prefs().setFloat(keys::CurVol, *c.stored);
        SoundSettings(e).setVolume(c.set);
        // The mixer check cannot tell an absent key from a stored 1.0, as both give full volume,
        // so the key's presence is checked on its own.
        ASSERT_EQ(e.prefs().hasKey(keys::CurVol), c.after.has_value()) << c.set;
        if (c.after) {
            EXPECT_FLOAT_EQ(e.prefs().getFloat(keys::CurVol), *c.after) << c.set;
        }
        EXPECT_FLOAT_EQ(e.audioMix().volume, c.after.value_or(1.0f)) << c.set;
    }
}

TEST(SoundSettings, SwitchesFlipOnlyBetweenTrueAndFalse) {
    Engine e;
    SoundSettings sound(e);
    EXPECT_EQ(sound.toggleEffects(), std::nullopt) << "an absent switch is left alone";
    EXPECT_FALSE(e.prefs().hasKey(keys::SoundOn));
    // An absent switch is neither on nor switched off, so one query being false does not make the
    // other true.
    EXPECT_FALSE(sound.effectsOn());
    EXPECT_FALSE(sound.effectsSwitchedOff());
    sound.normalise();
    EXPECT_TRUE(sound.effectsOn());
    EXPECT_TRUE(sound.musicOn());
    // The result is the new state, so turning the music off returns false, whereas an empty
    // optional means that nothing was flipped.
    EXPECT_EQ(sound.toggleMusic(), false);
    EXPECT_TRUE(sound.musicSwitchedOff());
    EXPECT_EQ(sound.toggleMusic(), true);
    EXPECT_EQ(e.prefs().getString(keys::MusicOn), "True");
}
