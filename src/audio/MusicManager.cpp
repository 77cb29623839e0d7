#include "audio/MusicManager.h"
#include "audio/OwnAudioSource.h"
#include "audio/SoundSettings.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"

eng::AudioSource* MusicManager::music() {
    return ownAudioSource(*this, warnedNoSource_, "; the music stays silent");
}

void MusicManager::onStart() {
    if (auto* m = music()) m->play();
    SoundSettings sound(engine());
    sound.normalise();
    sound.applyVolume();
}

void MusicManager::onFrame() {
    SoundSettings sound(engine());
    if (sound.effectsOn() || sound.effectsSwitchedOff()) {
        const bool on = sound.effectsOn();
        SoundOn->setActive(on);
        SoundOff->setActive(!on);
        sound.enableEffects(on, musicObject);
    }

    if (sound.musicOn()) {
        MusicOn->setActive(true);
        MusicOff->setActive(false);
        if (auto* m = music(); m && !m->isPlaying()) {
            // Resume where it was paused rather than restarting the track.
            if (m->paused())
                m->resume();
            else
                m->play();
        }
    } else if (sound.musicSwitchedOff()) {
        MusicOn->setActive(false);
        MusicOff->setActive(true);
        if (auto* m = music(); m && m->isPlaying()) m->pause();
    }
}

void MusicManager::SoundOnOff() {
    if (auto on = SoundSettings(engine()).toggleEffects()) {
        SoundOn->setActive(*on);
        SoundOff->setActive(!*on);
    }
}

void MusicManager::MusicOnOff() {
    if (auto on = SoundSettings(engine()).toggleMusic()) {
        MusicOn->setActive(*on);
        MusicOff->setActive(!*on);
    }
}
