#pragma once
#include "platform/core/Component.h"

namespace eng {
class AudioSource;
class Slider;
} // namespace eng

// Ties the volume of this object's audio source to a slider; the volume is kept across runs.
class VolumeControl : public eng::Component {
  public:
    eng::Ref<eng::Slider> Slider; // may be missing

    // Called every frame with the slider's value; a slider may also call it directly.
    void VolumControl(float volumControl);

    void onStart() override;
    void onFrame() override;
    void onQuit() override;

  private:
    eng::AudioSource* source();

    bool warnedNoSource_ = false;
};
