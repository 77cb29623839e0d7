#pragma once
#include "platform/input/Input.h"
#include "platform/input/desktop/KeyboardSteering.h"

#include <SDL.h>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace eng {
class Log;
}

namespace eng::desktop {

// Keyboard, gamepads, touch and the mouse (as one finger where no touch exists) into the engine's
// Input. Per frame: beginFrame, handleEvent for each SDL event, endEvents, then updateVehicle.
class DesktopInput {
  public:
    explicit DesktopInput(Log& log) : log_(log) {}
    ~DesktopInput();
    DesktopInput(const DesktopInput&) = delete;
    DesktopInput& operator=(const DesktopInput&) = delete;

    void beginFrame();
    // `windowW`/`windowH` turn SDL's normalised touch positions into pixels.
    void handleEvent(const SDL_Event& e, Input& input, int windowW, int windowH);
    void endEvents(Input& input);
    // Writes input.vehicle() from the player's bindings: keys, the pad's buttons and on-screen buttons
    // through the eased steering (quicker or slower with the steering's sensitivity), plus the pad's
    // stick (past its dead zone) and triggers.
    void updateVehicle(Input& input, const VehicleAxes& onScreen, float dt, float vehicleSpeed);
    // Focus lost: held keys and fingers are let go, so nothing stays pressed behind the player's back.
    void releaseAll(Input& input);
    // A real finger has touched the screen this run (the mouse acting as one does not count).
    bool fingerUsed() const { return fingerUsed_; }
    // An open gamepad went away since the last call.
    bool takePadLeft() { return std::exchange(padLeft_, false); }
    int padsOpen() const { return int(pads_.size()); }

    KeyboardSteering steering;

  private:
    struct Tracked {
        long long source; // SDL finger (device and finger id), or -1 for the mouse
        Touch touch;
        bool endNextFrame = false; // went down and up within one frame: down now, up next
    };
    Tracked* find(long long source);
    void press(long long source, glm::vec2 at);
    void move(long long source, glm::vec2 at);
    void release(long long source, glm::vec2 at);
    int freeId() const;
    // A press a controls screen waits for: taken (true), or let through.
    bool capture(const SDL_Event& e, Input& input, Device awaited);
    // How far the action is held on each device: 0 or 1 for keys and buttons, a trigger's travel.
    bool keyboardHolds(const ControlBindings& b, Action a) const;
    float padHolds(const ControlBindings& b, Action a) const;
    bool holds(const ControlBindings& b, Action a) const;
    // The game's keys after a key or control changed: those that changed go to `input`.
    void refresh(Input& input);
    void setKey(Input& input, Key k, bool down);
    void padControl(Input& input, const std::string& control, float value);

    Log& log_;
    std::vector<Tracked> touches_;
    std::set<std::string> keysDown_;       // bindable keys held, by name
    std::map<std::string, float> padDown_; // gamepad controls held, by name: 1 or a trigger's travel
    bool platformBack_ = false;            // a platform's own back key: always the menus' Back
    bool f11Down_ = false;
    std::set<Key> shown_;                    // the game's keys as last handed to the engine
    std::set<Key> wentDown_;                 // keys that went down in this frame's events
    std::set<Key> releaseNext_, releaseNow_; // let go within the frame they went down in
    std::map<SDL_JoystickID, SDL_GameController*> pads_;
    float padStick_ = 0; // the left stick across, -1..1 as it stands
    float steer_ = 0;    // the eased digital steering
    bool fingerUsed_ = false;
    bool padLeft_ = false;
};

} // namespace eng::desktop
