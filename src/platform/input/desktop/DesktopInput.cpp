#include "platform/input/desktop/DesktopInput.h"
#include "platform/core/Log.h"

#include <algorithm>
#include <cmath>

namespace eng::desktop {

namespace {

// The source number of the mouse, which is tracked as one more touch beside the fingers.
constexpr long long kMouse = -1;

// The game's key each action holds.
struct KeyOf {
    Action action;
    Key key;
};
constexpr KeyOf kKeyOf[] = {
    {Action::MenuUp, Key::Up},       {Action::MenuDown, Key::Down},   {Action::MenuLeft, Key::Left},
    {Action::MenuRight, Key::Right}, {Action::MenuPress, Key::Enter}, {Action::MenuBack, Key::Escape},
    {Action::Pause, Key::Pause},     {Action::BackOnRoute, Key::R},   {Action::Camera, Key::C},
    {Action::LookBack, Key::B},      {Action::Accelerate, Key::W},    {Action::Reverse, Key::S},
    {Action::SteerLeft, Key::A},     {Action::SteerRight, Key::D},    {Action::Handbrake, Key::Space},
};

// A stick's travel past its dead zone, from 0 at its edge to 1 at full travel; a sensitivity above 1
// answers sooner off centre, below 1 later.
float stick(float f, float dead, float sensitivity) {
    const float a = std::abs(f);
    if (a < dead) return 0.0f;
    const float t = std::clamp((a - dead) / (1.0f - dead), 0.0f, 1.0f);
    return std::copysign(std::pow(t, 1.0f / sensitivity), f);
}

float axis(Sint16 v) {
    return std::clamp(float(v) / 32767.0f, -1.0f, 1.0f);
}

// Mixes the device in, so finger 3 on device 1 (1048579) and finger 3 on device 2 (2097155) stay
// separate touches.
long long fingerKey(SDL_TouchID device, SDL_FingerID finger) {
    return (static_cast<long long>(device) << 20) ^ static_cast<long long>(finger);
}

} // namespace

// DesktopHost destroys this before SDL_Quit, so the pads are closed while SDL still runs.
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

// A touch that ended this frame still holds its id until beginFrame drops it, so one published
// list never has the same id twice.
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

bool DesktopInput::keyboardHolds(const ControlBindings& b, Action a) const {
    for (const std::string& c : b.of(Device::Keyboard, a))
        // Escape pauses a level as its back key already; it does not also press Pause, which acts as
        // Enter on other screens.
        if (!c.empty() && keysDown_.count(c) &&
            !(a == Action::Pause && b.boundTo(Device::Keyboard, Action::MenuBack, c)))
            return true;
    return a == Action::MenuBack && platformBack_;
}

float DesktopInput::padHolds(const ControlBindings& b, Action a) const {
    float most = 0.0f;
    for (const std::string& c : b.of(Device::Gamepad, a)) {
        auto it = padDown_.find(c);
        if (it == padDown_.end() || (a == Action::Pause && b.boundTo(Device::Gamepad, Action::MenuBack, c)))
            continue;
        most = std::max(most, it->second);
    }
    return most;
}

bool DesktopInput::holds(const ControlBindings& b, Action a) const {
    return keyboardHolds(b, a) || padHolds(b, a) >= 0.5f;
}

void DesktopInput::refresh(Input& input) {
    const ControlBindings& b = input.bindings();
    for (const KeyOf& k : kKeyOf)
        setKey(input, k.key, holds(b, k.action));
    setKey(input, Key::F11, f11Down_);
}

void DesktopInput::setKey(Input& input, Key k, bool down) {
    if (down == (shown_.count(k) != 0)) return;
    down ? (void)shown_.insert(k) : (void)shown_.erase(k);
    if (down) {
        wentDown_.insert(k);
    } else if (wentDown_.count(k)) {
        // A tap shorter than a frame still shows as held for that frame, and lets go in the next.
        releaseNext_.insert(k);
        return;
    }
    input.setKey(k, down);
}

void DesktopInput::padControl(Input& input, const std::string& control, float value) {
    if (value > 0.0f)
        padDown_[control] = value;
    else
        padDown_.erase(control);
    refresh(input);
}

bool DesktopInput::capture(const SDL_Event& e, Input& input, Device awaited) {
    auto offer = [&](Device d, const std::string& control) {
        if (d != awaited) {
            input.givePress(""); // the other device: the player gave up
            return true;
        }
        if (!ControlBindings::bindable(d, control)) return true; // not one to bind; still waiting
        input.givePress(control);
        return true;
    };
    switch (e.type) {
    case SDL_KEYDOWN:
        if (e.key.repeat || e.key.keysym.scancode == SDL_SCANCODE_F11 ||
            e.key.keysym.scancode == SDL_SCANCODE_F10)
            return false;
        return offer(Device::Keyboard, SDL_GetScancodeName(e.key.keysym.scancode));
    case SDL_CONTROLLERBUTTONDOWN: {
        const char* name = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(e.cbutton.button));
        return offer(Device::Gamepad, name ? name : "");
    }
    case SDL_CONTROLLERAXISMOTION: {
        if (e.caxis.axis != SDL_CONTROLLER_AXIS_TRIGGERLEFT &&
            e.caxis.axis != SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
            return false;
        if (axis(e.caxis.value) < 0.5f) return false;
        const char* name = SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(e.caxis.axis));
        return offer(Device::Gamepad, name ? name : "");
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_FINGERDOWN:
        input.givePress(""); // a click or a touch gives up the wait, and acts as ever
        return false;
    default:
        return false;
    }
}

void DesktopInput::handleEvent(const SDL_Event& e, Input& input, int w, int h) {
    if (auto awaited = input.awaitedPress(); awaited && capture(e, input, *awaited)) return;
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        if (e.key.repeat) break;
        const bool down = e.type == SDL_KEYDOWN;
        const SDL_Scancode code = e.key.keysym.scancode;
        if (code == SDL_SCANCODE_AC_BACK)
            platformBack_ = down; // the back key where a platform sends one
        else if (code == SDL_SCANCODE_F11)
            f11Down_ = down;
        else if (const std::string name = SDL_GetScancodeName(code); down)
            keysDown_.insert(name);
        else
            keysDown_.erase(name);
        refresh(input);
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
            padStick_ = 0;
            padDown_.clear();
            refresh(input);
        }
        break;
    case SDL_CONTROLLERAXISMOTION:
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
            padStick_ = axis(e.caxis.value);
        } else if (e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ||
                   e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
            const char* name = SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(e.caxis.axis));
            padControl(input, name ? name : "", std::max(axis(e.caxis.value), 0.0f));
        }
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        const char* name = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(e.cbutton.button));
        if (name) padControl(input, name, e.type == SDL_CONTROLLERBUTTONDOWN ? 1.0f : 0.0f);
        break;
    }
    default:
        break;
    }
}

void DesktopInput::endEvents(Input& input) {
    for (Key k : releaseNow_)
        input.setKey(k, shown_.count(k) != 0);
    releaseNow_.clear();
    std::vector<Touch> out;
    out.reserve(touches_.size());
    for (const Tracked& t : touches_)
        out.push_back(t.touch);
    input.setTouches(std::move(out));
}

void DesktopInput::releaseAll(Input& input) {
    keysDown_.clear();
    padDown_.clear();
    platformBack_ = f11Down_ = false;
    shown_.clear();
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
    const ControlBindings& b = input.bindings();
    auto digital = [&](Action a) { return holds(b, a) ? 1.0f : 0.0f; };
    auto analogue = [&](Action a) { return std::max(keyboardHolds(b, a) ? 1.0f : 0.0f, padHolds(b, a)); };
    const float held = digital(Action::SteerRight) - digital(Action::SteerLeft) + onScreen.steer;
    KeyboardSteering eased = steering;
    eased.turnInPerSecond *= b.steeringSensitivity;
    eased.returnPerSecond *= b.steeringSensitivity;
    steer_ = eased.step(steer_, std::clamp(held, -1.0f, 1.0f), dt, speed);
    VehicleAxes& v = input.vehicle();
    v.steer = std::clamp(steer_ + stick(padStick_, b.deadZone, b.steeringSensitivity), -1.0f, 1.0f);
    const float forward = std::max(analogue(Action::Accelerate), onScreen.throttle);
    const float back = std::max(analogue(Action::Reverse), onScreen.brake);
    // Backwards is negative throttle: the vehicle brakes first, then reverses once it has stopped,
    // so a player stuck against a rock can back out.
    v.throttle = forward - back;
    v.brake = 0.0f;
    v.handbrake = holds(b, Action::Handbrake) || onScreen.handbrake;
}

} // namespace eng::desktop
