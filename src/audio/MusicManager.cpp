#include "audio/MusicManager.h"
#include "audio/OwnAudioSource.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "progress/Keys.h"

namespace {
constexpr const char* kMusicObject = "MusicManager";

// Anything but exactly "False" counts as on, so a first run or a stray value becomes "True".
void normalise(eng::PrefsStore& prefs, std::string_view key) {
    prefs.setString(key, prefs.getString(key) == keys::False ? keys::False : keys::True);
    prefs.save();
}
} // namespace

eng::AudioSource* MusicManager::music() {
    return ownAudioSource(*this, warnedNoSource_, "; the music stays silent");
}

void MusicManager::onStart() {
    if (auto* m = music()) m->play();
    normalise(prefs(), keys::MusicOn);
    normalise(prefs(), keys::SoundOn);
}

void MusicManager::onFrame() {
    const std::string sound = prefs().getString(keys::SoundOn);
    if (sound == keys::True || sound == keys::False) {
        const bool on = sound == keys::True;
        SoundOn->setActive(on);
        SoundOff->setActive(!on);
        // Searched every frame so that sources spawned later follow within a frame.
        for (auto* source : engine().findObjectsOfType<eng::AudioSource>())
            if (source->object().name != kMusicObject) source->setEnabled(on);
    }

    const std::string musicOn = prefs().getString(keys::MusicOn);
    if (musicOn == keys::True) {
        MusicOn->setActive(true);
        MusicOff->setActive(false);
        if (auto* m = music(); m && !m->isPlaying()) {
            // Resume where it was paused rather than restarting the track.
            if (m->paused())
                m->unPause();
            else
                m->play();
        }
    } else if (musicOn == keys::False) {
        MusicOn->setActive(false);
        MusicOff->setActive(true);
        if (auto* m = music(); m && m->isPlaying()) m->pause();
    }
}

void MusicManager::SoundOnOff() {
    const std::string sound = prefs().getString(keys::SoundOn);
    if (sound != keys::True && sound != keys::False) return;
    const bool on = sound == keys::False;
    SoundOn->setActive(on);
    SoundOff->setActive(!on);
    prefs().setString(keys::SoundOn, on ? keys::True : keys::False);
    prefs().save();
}

void MusicManager::MusicOnOff() {
    const std::string musicOn = prefs().getString(keys::MusicOn);
    if (musicOn != keys::True && musicOn != keys::False) return;
    const bool on = musicOn == keys::False;
    MusicOn->setActive(on);
    MusicOff->setActive(!on);
    prefs().setString(keys::MusicOn, on ? keys::True : keys::False);
    prefs().save();
}
