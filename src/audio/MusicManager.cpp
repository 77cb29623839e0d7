#include "audio/MusicManager.h"
#include "audio/OwnAudioSource.h"
#include "audio/SoundSettings.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"

namespace {

// A screen without the switches (the free-drive hub) has no faces to show; its music still follows them.
void showFace(eng::Ref<eng::SceneObject>& on, eng::Ref<eng::SceneObject>& off, bool isOn) {
    if (on) on->setActive(isOn);
    if (off) off->setActive(!isOn);
}

} // namespace

eng::AudioSource* MusicManager::music() {
    return ownAudioSource(*this, warnedNoSource_, "; the music stays silent");
}

void MusicManager::onStart() {
    if (auto* m = music()) m->play();
    SoundSettings sound(engine());
    sound.normalise();
    sound.applyVolume();
    // Where no frame is drawn (headless, a run being checked) nothing is heard either and the
    // switches' faces are never seen: the settings are followed once here and then left alone.
    const eng::RenderSettings* drawn = services().find<eng::RenderSettings>();
    everyFrame_ = !drawn || drawn->seen;
    if (!everyFrame_) follow();
}

void MusicManager::onFrame() {
    if (everyFrame_) follow();
}

void MusicManager::follow() {
    SoundSettings sound(engine());
    if (sound.effectsOn() || sound.effectsSwitchedOff()) {
        const bool on = sound.effectsOn();
        showFace(SoundOn, SoundOff, on);
        sound.enableEffects(on, musicObject);
    }

    if (sound.musicOn()) {
        showFace(MusicOn, MusicOff, true);
        if (auto* m = music(); m && !m->isPlaying()) {
            // Resume where it was paused rather than restarting the track.
            if (m->paused())
                m->resume();
            else
                m->play();
        }
    } else if (sound.musicSwitchedOff()) {
        showFace(MusicOn, MusicOff, false);
        if (auto* m = music(); m && m->isPlaying()) m->pause();
    }
}

void MusicManager::SoundOnOff() {
    if (auto on = SoundSettings(engine()).toggleEffects()) {
        showFace(SoundOn, SoundOff, *on);
    }
}

void MusicManager::MusicOnOff() {
    if (auto on = SoundSettings(engine()).toggleMusic()) {
        showFace(MusicOn, MusicOff, *on);
    }
}
