#include "audio/VolumeControl.h"
#include "audio/OwnAudioSource.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Ui.h"
#include "progress/Keys.h"

#include <algorithm>
#include <cmath>

namespace {
// Volumes outside 0..1 (a damaged save, a slider with another range) are brought back into it.
float sane(float v) {
    return std::isnan(v) ? 1.0f : std::clamp(v, 0.0f, 1.0f);
}
} // namespace

eng::AudioSource* VolumeControl::source() {
    return ownAudioSource(*this, warnedNoSource_);
}

void VolumeControl::onStart() {
    if (auto* s = source()) s->play();
    if (!Slider) {
        log().write("No Slider Dectected");
        return;
    }
    // A first run has no stored volume and starts at full volume.
    float volume = 1.0f;
    if (prefs().hasKey(keys::CurVol)) {
        const float stored = prefs().getFloat(keys::CurVol);
        volume = sane(stored);
        if (volume != stored)
            log().write("VolumeControl: stored volume out of range, using " + std::to_string(volume));
    }
    if (auto* s = source()) s->volume = volume;
    Slider->setValue(volume);
}

void VolumeControl::onFrame() {
    if (Slider) VolumControl(Slider->value());
}

void VolumeControl::VolumControl(float volumControl) {
    if (auto* s = source()) s->volume = sane(volumControl);
}

void VolumeControl::onQuit() {
    // A control that never started (its panel was never opened) has not restored the stored volume,
    // so storing its source's volume would overwrite the player's setting with the scene's default.
    if (!started()) return;
    if (auto* s = source()) {
        prefs().setFloat(keys::CurVol, s->volume);
        prefs().save();
    }
}
