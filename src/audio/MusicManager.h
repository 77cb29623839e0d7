#pragma once
#include "platform/core/Component.h"

#include <string>

namespace eng {
class AudioSource;
}

// The sound and music switches: plays the music track on its own source, keeps the stored switches
// to "True"/"False", holds the scene's audio to them every frame and flips them from two buttons.
// Sources on objects named `musicObject` ("MusicManager" unless the scene says otherwise) follow the
// music switch only. The switches themselves are kept by SoundSettings.
class MusicManager : public eng::Component {
  public:
    std::string musicObject = "MusicManager";

    // The two faces of each button (a screen without the switches leaves them unset).
    eng::Ref<eng::SceneObject> SoundOn;
    eng::Ref<eng::SceneObject> SoundOff;
    eng::Ref<eng::SceneObject> MusicOn;
    eng::Ref<eng::SceneObject> MusicOff;

    void SoundOnOff();
    void MusicOnOff();

    void onStart() override;
    void onFrame() override;

  private:
    eng::AudioSource* music();

    void follow();
    bool warnedNoSource_ = false;
    bool everyFrame_ = true; // the settings are followed every frame
};
