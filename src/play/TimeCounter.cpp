#include "play/TimeCounter.h"
#include "data/Names.h"
#include "platform/core/NumberText.h"
#include "platform/engine/Engine.h"
#include "play/GameMaster.h"

void TimeCounter::onStart() {
    const eng::RenderSettings* drawn = services().find<eng::RenderSettings>();
    seen_ = !drawn || drawn->seen;
    check = true;
    startSequence(Wait());
}

double TimeCounter::clock() const {
    if (auto* gm = object().getComponent<GameMaster>()) return gm->timeDriven();
    return time().time;
}

eng::TimedSequence TimeCounter::Wait() {
    return chain(clock() + 1.0);
}

// Looks once a frame, after every component's frame step has moved the clock on.
eng::TimedSequence TimeCounter::chain(double due) {
    for (;;) {
        do
            co_await eng::wait(0.0f);
        while (clock() + 1e-6 < due);
        if (!tick()) co_return;
        due += 1.0;
    }
}

void TimeCounter::CountDown() {
    tick();
}

bool TimeCounter::tick() {
    if (!check) return false;
    if (Seconds <= 0) {
        Seconds = 60;
        Minutes = Minutes - 1;
    }
    // Once the minutes are below zero the clock stalls at "-1:60" and never ends the attempt.
    if (Minutes >= 0) Seconds = Seconds - 1;
    if (Minutes <= 0 && Seconds <= 0) {
        if (auto* gm = object().getComponent<GameMaster>()) {
            gm->endReason = GameMaster::EndReason::OutOfTime;
            gm->PanelName = data::panel::GameOver;
        } else
            log().warn("TimeCounter on '" + name() + "': no GameMaster on this object to end the attempt");
        Minutes = 0;
        Seconds = 0;
        return false;
    }
    return true;
}

void TimeCounter::StartTime() {
    startSequence(Wait());
}
void TimeCounter::MinusMinute() {
    Minutes = Minutes - 1;
}
void TimeCounter::MinusSeconds() {
    Seconds = Seconds - 1;
}
// Zeroing both does not end the attempt: the next tick borrows first and leaves the clock at
// -1:60.
void TimeCounter::StopTimer() {
    Minutes = 0;
    Seconds = 0;
}

void TimeCounter::onFrame() {
    if (!TimerText) {
        if (!reportedText_) log().warn("TimeCounter on '" + name() + "': TimerText is not set");
        reportedText_ = true;
        return;
    }
    if (!seen_) return; // nobody reads it
    // Between 9 and 10 both apply; the second one stays.
    if (Seconds < 10) TimerText->text = eng::numberText(Minutes) + ":0" + eng::numberText(Seconds);
    if (Seconds > 9) TimerText->text = eng::numberText(Minutes) + ":" + eng::numberText(Seconds);
}
