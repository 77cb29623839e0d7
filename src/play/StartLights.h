#pragma once
#include "platform/core/Component.h"
#include "platform/ui/Ui.h"

#include <string>

class GameMaster;
namespace eng {
class AudioSource;
}

// The start of a level: "3", "2", "1", "Go!" over the level, a second of real time each, with a
// sound for every step. Until the go the vehicle is held on its brakes and the attempt's clock
// waits. It counts only while the level is played (a pause holds it too) and, like the rest of the
// game, not while an ad covers the screen.
class StartLights : public eng::Component {
  public:
    eng::Ref<eng::Text> text;
    eng::Ref<eng::AudioSource> stepSound; // "3", "2", "1"
    eng::Ref<eng::AudioSource> goSound;
    eng::Ref<GameMaster> gameMaster;
    float stepSeconds = 1.0f; // real seconds
    float goShownSeconds = 0.8f;

    bool gone() const { return gone_; }
    // The steps shown so far: 1 once "3" is up, 4 at "Go!".
    int steps() const { return steps_; }

    void onCreate() override;
    void onStart() override;
    void onPhysicsStep() override;

  private:
    eng::TimedSequence countDown();
    bool playing() const;
    void show(const std::string& what, eng::AudioSource* sound);
    void hold(bool held);

    bool gone_ = false;
    int steps_ = 0;
};
