#include "play/StartLights.h"
#include "data/Names.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/vehicle/VehicleController.h"
#include "play/GameMaster.h"

void StartLights::onCreate() {
    if (!gameMaster) gameMaster = engine().first<GameMaster>();
    if (GameMaster* gm = gameMaster.get())
        gm->awaitStart();
    else
        log().warn("StartLights on '" + name() + "': no GameMaster; the clock is not held");
    if (text) text->object().setActive(false);
}

void StartLights::onStart() {
    hold(true);
    startSequence(countDown());
}

// Before the vehicle's own step: it was made after the scene's objects.
void StartLights::onPhysicsStep() {
    if (!gone_) hold(true);
}

bool StartLights::playing() const {
    const GameMaster* gm = gameMaster.get();
    return !gm || gm->PanelName == data::panel::GamePlay;
}

void StartLights::show(const std::string& what, eng::AudioSource* sound) {
    ++steps_;
    if (text) {
        text->text = what;
        text->object().setActive(true);
    }
    if (sound) sound->play();
}

void StartLights::hold(bool held) {
    if (auto* car = engine().first<eng::VehicleController>()) car->held = held;
}

eng::TimedSequence StartLights::countDown() {
    // Real seconds of play, looked at once a frame: a pause or the settings hold the count.
    double left = 0.0;
    for (const char* step : {"3", "2", "1"}) {
        while (!playing())
            co_await eng::wait(0.0f);
        show(step, stepSound.get());
        left += stepSeconds;
        // The frame that showed it is not counted: its time had passed before.
        const long shownIn = time().frameCount;
        while (left > 0.0) {
            co_await eng::wait(0.0f);
            if (playing() && time().frameCount != shownIn) left -= time().unscaledDeltaTime;
        }
    }
    show("Go!", goSound.get());
    gone_ = true;
    hold(false);
    if (GameMaster* gm = gameMaster.get()) gm->startClock();
    co_await eng::waitUnscaled(goShownSeconds);
    if (text) text->object().setActive(false);
}
