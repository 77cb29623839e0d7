#pragma once
#include "platform/core/Component.h"
#include "platform/ui/Ui.h"

// The level's countdown, on the same object as the GameMaster: one tick per second of game time, and
// "GameOverPanel" when it runs out. The checkpoint route writes the level's limit before the first tick.
class TimeCounter : public eng::Component {
  public:
    eng::Ref<eng::Text> TimerText;
    float Minutes = 0.0f;
    float Seconds = 0.0f;
    bool check = false;

    eng::TimedSequence Wait();
    void CountDown();
    // Each call adds a chain of its own, so the clock runs that much faster.
    void StartTime();
    void MinusMinute();
    void MinusSeconds();
    void StopTimer();

    void onStart() override;
    void onFrame() override;

  private:
    bool reportedText_ = false;
};
