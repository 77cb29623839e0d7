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
    // Writes input.vehicle(): keys and on-screen buttons through the eased steering, plus the gamepad.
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
    void setKey(Input& input, Key k);
    void padButton(Input& input, const SDL_ControllerButtonEvent& b, bool down);

    Log& log_;
    std::vector<Tracked> touches_;
    std::set<Key> keyboard_, pad_;
    std::set<Key> wentDown_;                 // keys that went down in this frame's events
    std::set<Key> releaseNext_, releaseNow_; // let go within the frame they went down in
    std::map<SDL_JoystickID, SDL_GameController*> pads_;
    float padSteer_ = 0, padThrottle_ = 0, padBrake_ = 0;
    bool padHandbrake_ = false;
    float steer_ = 0; // the eased digital steering
    bool fingerUsed_ = false;
    bool padLeft_ = false;
};

} // namespace eng::desktop
