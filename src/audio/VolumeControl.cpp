#include "audio/VolumeControl.h"
#include "audio/OwnAudioSource.h"
#include "audio/SoundSettings.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Ui.h"
#include "progress/Keys.h"

eng::AudioSource* VolumeControl::source() {
    return ownAudioSource(*this, warnedNoSource_);
}

void VolumeControl::onStart() {
    if (auto* s = source()) {
        // Its volume is the game's volume itself.
        s->followsGameVolume = false;
        s->play();
    }
    if (!Slider) {
        log().warn("No Slider Dectected");
        return;
    }
    // A first run has no stored volume and starts at full volume.
    SoundSettings sound(engine());
    const float volume = sound.volume();
    if (sound.hasStoredVolume() && volume != prefs().getFloat(keys::CurVol))
        log().warn("VolumeControl: stored volume out of range, using " + std::to_string(volume));
    if (auto* s = source()) s->volume = volume;
    Slider->setValue(volume);
    sound.applyVolume();
}

void VolumeControl::onFrame() {
    if (Slider) VolumControl(Slider->value());
}

// One volume for the whole game: kept as soon as it changes, so that a quit from any scene keeps it.
void VolumeControl::VolumControl(float volumControl) {
    const float volume = SoundSettings::clampVolume(volumControl);
    if (auto* s = source()) s->volume = volume;
    SoundSettings(engine()).setVolume(volume);
}

void VolumeControl::onQuit() {
    // A control that never started (its panel was never opened) has not restored the stored volume,
    // so storing its source's volume would overwrite the player's setting with the scene's default.
    if (!started()) return;
    if (auto* s = source()) SoundSettings(engine()).storeVolume(s->volume);
}
