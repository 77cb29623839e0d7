#pragma once
#include "platform/core/Component.h"
#include "platform/ui/Ui.h"

// The level's countdown, on the same object as the GameMaster: one tick per second of the attempt's
// clock, and "GameOverPanel" when it runs out. The checkpoint route writes the level's limit before
// the first tick. Each chain's tick k falls k seconds after the chain started, on the clock itself,
// so a slow frame delays one tick by at most that frame and never the ones after it: the attempt ends
// within a frame of its limit at any frame rate. Without a GameMaster it counts plain game time.
class TimeCounter : public eng::Component {
  public:
    eng::Ref<eng::Text> TimerText;
    float Minutes = 0.0f;
    float Seconds = 0.0f;
    bool check = false;

    // A chain from now: its ticks one, two, ... seconds of the clock from here.
    eng::TimedSequence Wait();
    void CountDown();
    // Each call adds a chain of its own, so the clock runs that much faster.
    void StartTime();
    void MinusMinute();
    void MinusSeconds();
    void StopTimer();

    void onStart() override;
    void onFrame() override;

    // The clock the ticks are scheduled on: the GameMaster's time driven, else the game clock.
    double clock() const;

  private:
    eng::TimedSequence chain(double due);
    bool tick(); // CountDown; false once the chain ends
    bool reportedText_ = false;
    bool seen_ = true;
};
