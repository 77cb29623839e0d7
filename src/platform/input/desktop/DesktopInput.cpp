#include "platform/input/desktop/DesktopInput.h"
#include "platform/core/Log.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace eng::desktop {

namespace {

constexpr long long kMouse = -1;

std::optional<Key> keyFor(SDL_Scancode s) {
    switch (s) {
    case SDL_SCANCODE_UP:
        return Key::Up;
    case SDL_SCANCODE_DOWN:
        return Key::Down;
    case SDL_SCANCODE_LEFT:
        return Key::Left;
    case SDL_SCANCODE_RIGHT:
        return Key::Right;
    case SDL_SCANCODE_W:
        return Key::W;
    case SDL_SCANCODE_A:
        return Key::A;
    case SDL_SCANCODE_S:
        return Key::S;
    case SDL_SCANCODE_D:
        return Key::D;
    case SDL_SCANCODE_SPACE:
        return Key::Space;
    case SDL_SCANCODE_ESCAPE:
        return Key::Escape;
    case SDL_SCANCODE_AC_BACK:
        return Key::Escape; // the back key where a platform sends one
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        return Key::Enter;
    case SDL_SCANCODE_F11:
        return Key::F11;
    case SDL_SCANCODE_R:
        return Key::R;
    case SDL_SCANCODE_C:
        return Key::C;
    case SDL_SCANCODE_B:
        return Key::B;
    default:
        return std::nullopt;
    }
}

float stick(Sint16 v) {
    float f = std::clamp(float(v) / 32767.0f, -1.0f, 1.0f);
    const float dead = 0.15f;
    if (std::abs(f) < dead) return 0.0f;
    return (f - std::copysign(dead, f)) / (1.0f - dead);
}

float trigger(Sint16 v) {
    return std::clamp(float(v) / 32767.0f, 0.0f, 1.0f);
}

long long fingerKey(SDL_TouchID device, SDL_FingerID finger) {
    return (static_cast<long long>(device) << 20) ^ static_cast<long long>(finger);
}

} // namespace

DesktopInput::~DesktopInput() {
    for (auto& [id, pad] : pads_)
        SDL_GameControllerClose(pad);
}

DesktopInput::Tracked* DesktopInput::find(long long source) {
    for (Tracked& t : touches_)
        if (t.source == source && t.touch.phase != TouchStage::Up && t.touch.phase != TouchStage::Lost)
            return &t;
    return nullptr;
}

int DesktopInput::freeId() const {
    // Small ids, lowest free first, as touch screens number fingers.
    for (int id = 0;; ++id)
        if (std::none_of(touches_.begin(), touches_.end(),
                         [&](const Tracked& t) { return t.touch.id == id; }))
            return id;
}

void DesktopInput::beginFrame() {
    releaseNow_.swap(releaseNext_);
    releaseNext_.clear();
    wentDown_.clear();
    std::erase_if(touches_, [](const Tracked& t) {
        return t.touch.phase == TouchStage::Up || t.touch.phase == TouchStage::Lost;
    });
    for (Tracked& t : touches_) {
        t.touch.movedBy = {0, 0};
        if (t.endNextFrame)
            t.touch.phase = TouchStage::Up;
        else
            t.touch.phase = TouchStage::Still;
    }
}

void DesktopInput::press(long long source, glm::vec2 at) {
    if (find(source)) return;
    Tracked t;
    t.source = source;
    t.touch.id = freeId();
    t.touch.phase = TouchStage::Down;
    t.touch.position = at;
    touches_.push_back(t);
}

void DesktopInput::move(long long source, glm::vec2 at) {
    Tracked* t = find(source);
    if (!t || t->endNextFrame) return;
    t->touch.movedBy += at - t->touch.position;
    t->touch.position = at;
    if (t->touch.phase == TouchStage::Still) t->touch.phase = TouchStage::Moving;
}

void DesktopInput::release(long long source, glm::vec2 at) {
    Tracked* t = find(source);
    if (!t || t->endNextFrame) return;
    t->touch.movedBy += at - t->touch.position;
    t->touch.position = at;
    // A tap shorter than a frame still shows its beginning.
    if (t->touch.phase == TouchStage::Down)
        t->endNextFrame = true;
    else
        t->touch.phase = TouchStage::Up;
}

void DesktopInput::setKey(Input& input, Key k) {
    const bool down = keyboard_.count(k) || pad_.count(k);
    if (down) {
        wentDown_.insert(k);
    } else if (wentDown_.count(k)) {
        // A tap shorter than a frame still shows as held for that frame, and lets go in the next.
        releaseNext_.insert(k);
        return;
    }
    input.setKey(k, down);
}

void DesktopInput::padButton(Input& input, const SDL_ControllerButtonEvent& b, bool down) {
    std::optional<Key> k;
    switch (b.button) {
    case SDL_CONTROLLER_BUTTON_B:
    case SDL_CONTROLLER_BUTTON_BACK:
        k = Key::Escape;
        break;
    case SDL_CONTROLLER_BUTTON_A:
        k = Key::Enter;
        break;
    case SDL_CONTROLLER_BUTTON_START:
        k = Key::Pause;
        break;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        k = Key::Up;
        break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        k = Key::Down;
        break;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        k = Key::Left;
        break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        k = Key::Right;
        break;
    case SDL_CONTROLLER_BUTTON_X:
        padHandbrake_ = down;
        break;
    case SDL_CONTROLLER_BUTTON_Y:
        k = Key::R;
        break;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        k = Key::C;
        break;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        k = Key::B;
        break;
    default:
        break;
    }
    if (!k) return;
    if (down)
        pad_.insert(*k);
    else
        pad_.erase(*k);
    setKey(input, *k);
}

void DesktopInput::handleEvent(const SDL_Event& e, Input& input, int w, int h) {
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        if (e.key.repeat) break;
        if (auto k = keyFor(e.key.keysym.scancode)) {
            if (e.type == SDL_KEYDOWN)
                keyboard_.insert(*k);
            else
                keyboard_.erase(*k);
            setKey(input, *k);
        }
        break;
    }
    case SDL_FINGERDOWN:
        fingerUsed_ = true;
        // A real finger takes over from the mouse.
        if (Tracked* m = find(kMouse)) m->touch.phase = TouchStage::Lost;
        press(fingerKey(e.tfinger.touchId, e.tfinger.fingerId), {e.tfinger.x * w, e.tfinger.y * h});
        break;
    case SDL_FINGERMOTION:
        move(fingerKey(e.tfinger.touchId, e.tfinger.fingerId), {e.tfinger.x * w, e.tfinger.y * h});
        break;
    case SDL_FINGERUP:
        release(fingerKey(e.tfinger.touchId, e.tfinger.fingerId), {e.tfinger.x * w, e.tfinger.y * h});
        break;
    case SDL_MOUSEBUTTONDOWN:
        // SDL also reports touches as mouse events; those are already fingers.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        if (std::any_of(touches_.begin(), touches_.end(),
                        [](const Tracked& t) { return t.source != kMouse; }))
            break;
        press(kMouse, {float(e.button.x), float(e.button.y)});
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        move(kMouse, {float(e.motion.x), float(e.motion.y)});
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        release(kMouse, {float(e.button.x), float(e.button.y)});
        break;
    case SDL_CONTROLLERDEVICEADDED:
        if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
            SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
            if (pads_.count(id))
                SDL_GameControllerClose(pad);
            else {
                pads_[id] = pad;
                log_.write(std::string("Gamepad connected: ") +
                           (SDL_GameControllerName(pad) ? SDL_GameControllerName(pad) : "unnamed"));
            }
        }
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (auto it = pads_.find(e.cdevice.which); it != pads_.end()) {
            SDL_GameControllerClose(it->second);
            pads_.erase(it);
            padLeft_ = true;
            log_.write("Gamepad disconnected");
            padSteer_ = padThrottle_ = padBrake_ = 0;
            padHandbrake_ = false;
            for (Key k : std::set<Key>(pad_)) {
                pad_.erase(k);
                setKey(input, k);
            }
        }
        break;
    case SDL_CONTROLLERAXISMOTION:
        switch (e.caxis.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
            padSteer_ = stick(e.caxis.value);
            break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
            padThrottle_ = trigger(e.caxis.value);
            break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
            padBrake_ = trigger(e.caxis.value);
            break;
        default:
            break;
        }
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        padButton(input, e.cbutton, true);
        break;
    case SDL_CONTROLLERBUTTONUP:
        padButton(input, e.cbutton, false);
        break;
    default:
        break;
    }
}

void DesktopInput::endEvents(Input& input) {
    for (Key k : releaseNow_)
        input.setKey(k, keyboard_.count(k) || pad_.count(k));
    releaseNow_.clear();
    std::vector<Touch> out;
    out.reserve(touches_.size());
    for (const Tracked& t : touches_)
        out.push_back(t.touch);
    input.setTouches(std::move(out));
}

void DesktopInput::releaseAll(Input& input) {
    keyboard_.clear();
    pad_.clear();
    wentDown_.clear();
    releaseNext_.clear();
    releaseNow_.clear();
    input.releaseAll();
    for (Tracked& t : touches_)
        t.touch.phase = TouchStage::Lost;
    endEvents(input);
    steer_ = 0;
    input.vehicle() = {};
}

void DesktopInput::updateVehicle(Input& input, const VehicleAxes& onScreen, float dt, float speed) {
    auto held = [&](Key a, Key b) { return input.keyHeld(a) || input.keyHeld(b); };
    float digital = float(held(Key::Right, Key::D)) - float(held(Key::Left, Key::A)) + onScreen.steer;
    steer_ = steering.step(steer_, std::clamp(digital, -1.0f, 1.0f), dt, speed);
    VehicleAxes& v = input.vehicle();
    v.steer = std::clamp(steer_ + padSteer_, -1.0f, 1.0f);
    float forward = std::max({held(Key::Up, Key::W) ? 1.0f : 0.0f, onScreen.throttle, padThrottle_});
    float back = std::max({held(Key::Down, Key::S) ? 1.0f : 0.0f, onScreen.brake, padBrake_});
    // Backwards is negative throttle: the vehicle brakes first, then reverses once it has stopped,
    // so a player stuck against a rock can back out.
    v.throttle = forward - back;
    v.brake = 0.0f;
    v.handbrake = input.keyHeld(Key::Space) || padHandbrake_ || onScreen.handbrake;
}

} // namespace eng::desktop
