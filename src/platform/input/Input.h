#pragma once
#include "platform/input/ControlBindings.h"

#include <glm/glm.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace eng {

// What the game reads of the keys, each held while a key or gamepad control bound to its action is
// (ControlBindings): the arrows, Enter and Escape are the menus' Up, Down, Left, Right, Press and
// Back; W, S, A, D and Space are the drive's Accelerate, Reverse, Steer left and right and Handbrake;
// R puts the vehicle back on its route, C cycles the camera's views, B looks back. Pause pauses and
// resumes a level, and presses like Enter elsewhere. F11 is the fullscreen.
enum class Key { Up, Down, Left, Right, W, A, S, D, Space, Escape, Enter, F11, R, C, B, Pause };

enum class TouchStage { Down, Moving, Still, Up, Lost };

struct Touch {
    int id = 0;
    TouchStage phase = TouchStage::Down;
    glm::vec2 position{0.0f};
    glm::vec2 movedBy{0.0f}; // pixels moved since the last frame
};

// Driving intent, from keys, a gamepad, on-screen pedals or an autopilot; each in -1..1 or 0..1.
struct VehicleAxes {
    float steer = 0.0f;
    float throttle = 0.0f;
    float brake = 0.0f;
    bool handbrake = false;
};

// What the player holds and touches this frame; the front end (or a test) fills it in.
class Input {
  public:
    bool keyHeld(Key k) const { return held_.count(k) != 0; }
    void setKey(Key k, bool down) {
        if (!down) consumed_.erase(k);
        if (down && consumed_.count(k)) return;
        down ? (void)held_.insert(k) : (void)held_.erase(k);
    }
    // A held key someone has acted on reads as up until it is let go and pressed again, so nobody
    // else acts on the same press (a back button pressed by Escape, and the menu's quit dialog).
    void consume(Key k) {
        if (held_.erase(k)) consumed_.insert(k);
    }
    void releaseAll() {
        held_.clear();
        consumed_.clear();
    }

    int touchCount() const { return int(touches_.size()); }
    const Touch& touch(int i) const { return touches_.at(i); }
    void setTouches(std::vector<Touch> t) { touches_ = std::move(t); }

    VehicleAxes& vehicle() { return vehicle_; }
    const VehicleAxes& vehicle() const { return vehicle_; }

    // The player's controls; the front end follows a change at once.
    const ControlBindings& bindings() const { return bindings_; }
    void setBindings(const ControlBindings& b) {
        bindings_ = b;
        ++bindingsSerial_;
    }
    unsigned bindingsSerial() const { return bindingsSerial_; }

    // A controls screen waiting for the key or gamepad control to bind: the front end hands over the
    // next one pressed on `device` (that press does nothing else), or an empty name when the player
    // pressed something on the other device or clicked, which gives up the wait.
    void awaitPress(Device device) {
        awaited_ = device;
        pressed_.reset();
    }
    std::optional<Device> awaitedPress() const { return awaited_; }
    void givePress(std::string control) {
        awaited_.reset();
        pressed_ = std::move(control);
    }
    std::optional<std::string> takePress() { return std::exchange(pressed_, std::nullopt); }
    void stopAwaitingPress() {
        awaited_.reset();
        pressed_.reset();
    }

  private:
    std::set<Key> held_;
    std::set<Key> consumed_;
    std::vector<Touch> touches_;
    VehicleAxes vehicle_;
    ControlBindings bindings_ = ControlBindings::defaults();
    unsigned bindingsSerial_ = 0;
    std::optional<Device> awaited_;
    std::optional<std::string> pressed_;
};

} // namespace eng
