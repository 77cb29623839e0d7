#include "audio/SoundSettings.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/vehicle/VehicleController.h"
#include "progress/Keys.h"

#include <algorithm>
#include <cmath>

namespace {

std::optional<bool> toggle(eng::PrefsStore& prefs, std::string_view key) {
    const std::string value = prefs.getString(key);
    if (value != keys::True && value != keys::False) return std::nullopt;
    // This is the new state: a stored "False" gives true, and "True" is written.
    const bool on = value == keys::False;
    prefs.setString(key, on ? keys::True : keys::False);
    prefs.save();
    return on;
}

} // namespace

bool SoundSettings::effectsOn() const {
    return engine_.prefs().getString(keys::SoundOn) == keys::True;
}
bool SoundSettings::musicOn() const {
    return engine_.prefs().getString(keys::MusicOn) == keys::True;
}
bool SoundSettings::effectsSwitchedOff() const {
    return engine_.prefs().getString(keys::SoundOn) == keys::False;
}
bool SoundSettings::musicSwitchedOff() const {
    return engine_.prefs().getString(keys::MusicOn) == keys::False;
}

void SoundSettings::normalise() {
    eng::PrefsStore& prefs = engine_.prefs();
    for (std::string_view key : {keys::MusicOn, keys::SoundOn}) {
        prefs.setString(key, prefs.getString(key) == keys::False ? keys::False : keys::True);
        prefs.save();
    }
}

std::optional<bool> SoundSettings::toggleEffects() {
    return toggle(engine_.prefs(), keys::SoundOn);
}
std::optional<bool> SoundSettings::toggleMusic() {
    return toggle(engine_.prefs(), keys::MusicOn);
}

float SoundSettings::clampVolume(float v) {
    // std::clamp would hand a NaN straight back, so it is caught first and becomes full volume.
    return std::isnan(v) ? 1.0f : std::clamp(v, 0.0f, 1.0f);
}

bool SoundSettings::hasStoredVolume() const {
    return engine_.prefs().hasKey(keys::CurVol);
}

float SoundSettings::volume() const {
    return hasStoredVolume() ? clampVolume(engine_.prefs().getFloat(keys::CurVol)) : 1.0f;
}

void SoundSettings::setVolume(float v) {
    v = clampVolume(v);
    engine_.audioMix().volume = v;
    eng::PrefsStore& prefs = engine_.prefs();
    // VolumeControl calls this every frame, so an unchanged volume must return before the save.
    // With nothing stored, 1 counts as unchanged and the key stays absent. A stored 1.7 differs
    // from its clamped 1 and is rewritten.
    if (hasStoredVolume() ? prefs.getFloat(keys::CurVol) == v : v == 1.0f) return;
    prefs.setFloat(keys::CurVol, v);
    prefs.save();
}

// Neither clamps nor touches the audio mix; the value is stored as given.
void SoundSettings::storeVolume(float v) {
    engine_.prefs().setFloat(keys::CurVol, v);
    engine_.prefs().save();
}

void SoundSettings::applyVolume() {
    engine_.audioMix().volume = volume();
}

void SoundSettings::enableEffects(bool on, std::string_view exemptObject) {
    // Searched each time, so that sources which appeared since follow too.
    for (eng::AudioSource* source : engine_.all<eng::AudioSource>())
        if (source->object().name != exemptObject) source->setEnabled(on);
}

void SoundSettings::muteAll(bool mute) {
    for (eng::AudioSource* source : engine_.all<eng::AudioSource>())
        source->mute = mute;
}

void SoundSettings::handTo(eng::VehicleController& vehicle) const {
    // Tests for "False" rather than effectsOn(), so an absent key leaves the vehicle's sounds on.
    vehicle.soundsOn = !effectsSwitchedOff();
}
