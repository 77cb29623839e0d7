#pragma once
#include <optional>
#include <string_view>

namespace eng {
class AudioSource;
class Engine;
class VehicleController;
} // namespace eng

// The player's sound settings in one place: sound effects on or off, music on or off, and the volume
// of the whole game, all kept in the store ("SoundOn", "MusicOn", "CurVol"). The menus, the level-play
// controller, the water splash and the vehicles read and apply them through here; the audio backend
// plays every source at the volume set here.
class SoundSettings {
  public:
    explicit SoundSettings(eng::Engine& engine) : engine_(engine) {}

    // Readings of the two switches. "On" means the stored value is exactly "True" (an absent key is
    // off); "switched off" means it is exactly "False" (an absent key is not).
    bool effectsOn() const;
    bool musicOn() const;
    bool effectsSwitchedOff() const;
    bool musicSwitchedOff() const;

    // Anything but exactly "False" becomes "True"; each switch is saved.
    void normalise();
    // Flips a switch between "True" and "False" and saves it; the new state, or nothing (and no write)
    // when the stored value is neither.
    std::optional<bool> toggleEffects();
    std::optional<bool> toggleMusic();

    // The game's volume, 0..1: the stored one, 1 when none is stored (or it is not a number).
    float volume() const;
    bool hasStoredVolume() const;
    // Stores the volume when it differs from what is kept (a save that the frame does not wait on)
    // and hands it to the audio backend.
    void setVolume(float volume);
    // Stores the volume whatever is kept (the volume control's quit-time store).
    void storeVolume(float volume);
    // Hands the stored volume to the audio backend, e.g. when a scene starts.
    void applyVolume();

    // Enables every audio source of the scene (disables them when `on` is false), except those on
    // objects named `exemptObject`, which follow the music switch alone.
    void enableEffects(bool on, std::string_view exemptObject);
    // Mutes or unmutes every audio source of the scene (pauses, dialogs).
    void muteAll(bool mute);
    // The vehicle's own sounds stay off when the sound switch holds "False".
    void handTo(eng::VehicleController& vehicle) const;

    static float clampVolume(float v);

  private:
    eng::Engine& engine_;
};
