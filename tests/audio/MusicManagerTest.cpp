#include "audio/MusicManager.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "progress/Keys.h"

#include <gtest/gtest.h>

#include <optional>

using namespace eng;

namespace {

// A menu with the music manager on its own "MusicManager" object, its four button faces and an
// engine sound on another object.
struct MusicManagerTest : ::testing::Test {
    Engine engine;
    Ref<MusicManager> manager;
    Ref<AudioSource> music, effect;

    void load() {
        engine.addScene("Menu", [this](Scene& s) {
            auto& faces = s.createObject("Faces");
            auto& m = s.createObject("MusicManager");
            music = m.addComponent<AudioSource>();
            music->clip = "music";
            music->loop = true;
            manager = m.addComponent<MusicManager>();
            manager->SoundOn = s.createObject("SoundOnFace", &faces);
            manager->SoundOff = s.createObject("SoundOffFace", &faces);
            manager->MusicOn = s.createObject("MusicOnFace", &faces);
            manager->MusicOff = s.createObject("MusicOffFace", &faces);
            effect = s.createObject("Engine").addComponent<AudioSource>();
            effect->clip = "engine";
            effect->play();
        });
        engine.loadSceneNow("Menu");
        engine.frame(0.02f);
    }
    std::string stored(std::string_view key) { return engine.prefs().getString(key); }
    bool shown(const Ref<SceneObject>& face) { return face->switchedOn(); }
};

} // namespace

TEST_F(MusicManagerTest, FreshInstallTurnsBothSwitchesOnAndPlays) {
    load();
    EXPECT_EQ(stored(keys::SoundOn), "True");
    EXPECT_EQ(stored(keys::MusicOn), "True");
    EXPECT_TRUE(music->isPlaying());
    EXPECT_TRUE(effect->enabled());
    EXPECT_TRUE(shown(manager->SoundOn));
    EXPECT_FALSE(shown(manager->SoundOff));
    EXPECT_TRUE(shown(manager->MusicOn));
    EXPECT_FALSE(shown(manager->MusicOff));
}

// The comparison is exact and case-sensitive, so "FALSE" is rewritten to "True" just like "no" or
// the empty string.
TEST(MusicManagerNormalise, OnlyAnExactFalseStaysOff) {
    struct Case {
        std::optional<std::string> before;
        const char* after;
    };
    for (const Case& c :
         {Case{std::nullopt, "True"}, Case{"true", "True"}, Case{"", "True"}, Case{"no", "True"},
          Case{"FALSE", "True"}, Case{"False", "False"}, Case{"True", "True"}}) {
        Engine engine;
        // Skipping the write leaves both keys absent, which is a separate case from a key holding
        // an empty string.
        if (c.before) {
            engine.prefs().setString(keys::SoundOn, *c.before);
            engine.prefs().setString(keys::MusicOn, *c.before);
        }
        engine.addScene("Menu", [](Scene& s) {
            auto& m = s.createObject("MusicManager");
            m.addComponent<AudioSource>();
            auto& mm = m.addComponent<MusicManager>();
            mm.SoundOn = s.createObject("a");
            mm.SoundOff = s.createObject("b");
            mm.MusicOn = s.createObject("c");
            mm.MusicOff = s.createObject("d");
        });
        engine.loadSceneNow("Menu");
        engine.frame(0.02f);
        // The quotes make the empty string visible in a failure message, as '' beside the word
        // absent.
        const std::string label = c.before ? "'" + *c.before + "'" : "absent";
        EXPECT_EQ(engine.prefs().getString(keys::SoundOn), c.after) << label;
        EXPECT_EQ(engine.prefs().getString(keys::MusicOn), c.after) << label;
    }
}

TEST_F(MusicManagerTest, SoundOffSilencesEverySourceButTheMusicIncludingLaterOnes) {
    load();
    manager->SoundOnOff();
    EXPECT_EQ(stored(keys::SoundOn), "False");
    // The call changes the stored value at once, but sources are only switched when a frame runs.
    engine.frame(0.02f);
    EXPECT_FALSE(effect->enabled());
    EXPECT_FALSE(effect->isPlaying());
    EXPECT_TRUE(music->enabled());
    EXPECT_TRUE(music->isPlaying()) << "music follows the music switch only";

    // A source that appears after the switch, e.g. a spawned vehicle's engine.
    Ref<AudioSource> late = engine.activeScene().createObject("LateHorn").addComponent<AudioSource>();
    // This source did not exist when the switch was pressed, so a list of sources gathered at that
    // moment would miss it.
    late->play();
    engine.frame(0.02f);
    EXPECT_FALSE(late->enabled());

    manager->SoundOnOff();
    engine.frame(0.02f);
    EXPECT_TRUE(effect->enabled());
    EXPECT_TRUE(late->enabled());
}

TEST_F(MusicManagerTest, MusicOffPausesTheTrackAndOnResumesIt) {
    load();
    // The count must be the same after off and on, which tells a resumed track from one started by
    // a second play().
    const int plays = music->playCount();
    manager->MusicOnOff();
    engine.frame(0.02f);
    EXPECT_FALSE(music->isPlaying());
    EXPECT_TRUE(music->paused());
    EXPECT_TRUE(effect->enabled()) << "sound effects do not follow the music switch";
    EXPECT_TRUE(effect->isPlaying());
    EXPECT_FALSE(shown(manager->MusicOn));
    EXPECT_TRUE(shown(manager->MusicOff));

    manager->MusicOnOff();
    engine.frame(0.02f);
    EXPECT_TRUE(music->isPlaying());
    EXPECT_EQ(music->playCount(), plays) << "resumed, not restarted";
}

TEST_F(MusicManagerTest, TwoPressesOfEachButtonReturnValueAndFaces) {
    load();
    manager->SoundOnOff();
    EXPECT_FALSE(shown(manager->SoundOn));
    EXPECT_TRUE(shown(manager->SoundOff));
    manager->SoundOnOff();
    manager->MusicOnOff();
    manager->MusicOnOff();
    EXPECT_EQ(stored(keys::SoundOn), "True");
    EXPECT_EQ(stored(keys::MusicOn), "True");
    EXPECT_TRUE(shown(manager->SoundOn));
    EXPECT_FALSE(shown(manager->SoundOff));
    EXPECT_TRUE(shown(manager->MusicOn));
    EXPECT_FALSE(shown(manager->MusicOff));
}

TEST_F(MusicManagerTest, AStrayValueWrittenLaterChangesNothing) {
    load();
    manager->SoundOnOff(); // sound off: effect disabled next frame
    engine.frame(0.02f);
    ASSERT_FALSE(effect->enabled());
    // "maybe" is neither on nor off, so the press has nothing to flip and the frame leaves the
    // effect as it was, disabled since "False". At start-up such a value would be rewritten to
    // "True", but that does not happen again here.
    engine.prefs().setString(keys::SoundOn, "maybe");
    manager->SoundOnOff();
    engine.frame(0.02f);
    EXPECT_EQ(stored(keys::SoundOn), "maybe");
    EXPECT_FALSE(effect->enabled());
    EXPECT_TRUE(shown(manager->SoundOff));
}
