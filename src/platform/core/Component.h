#pragma once
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Services.h"
#include "platform/core/TimedSequence.h"

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace eng {

class Camera;
class Collider;
class Engine;
class Gui;
class Log;
class PrefsStore;
class Runtime;
class Scene;
struct Time;

// Base of every component. The engine calls the hooks (all optional); the frame order is written
// down once, in Engine::frame.
class Component : public Object {
  public:
    Component() = default;
    ~Component() override;

    SceneObject& object() const { return *object_; }
    Transform& transform() const { return object_->transform(); }
    Scene& scene() const { return object_->scene(); }
    Runtime& runtime() const { return object_->runtime(); }
    // The whole engine, for the game's components; the engine's own subsystems ask for the one
    // service they need instead.
    Engine& engine() const { return object_->engine(); }
    Services& services() const;
    template <class T> T& service() const { return services().get<T>(); }
    const std::string& name() const { return object_->name; }
    const std::string& tag() const { return object_->tag; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool liveAndEnabled() const { return enabled_ && object_->live(); }
    bool started() const { return started_; }

    // Type name for log lines.
    std::string typeName() const;

    // Runs the sequence to its first wait now; it then belongs to this component.
    void startSequence(TimedSequence sequence);
    int runningSequences() const;

    // Runs `fn` once after `delay` seconds of game time, under `operation` so it can be cancelled.
    void callAfter(std::string operation, float delay, std::function<void()> fn);
    void cancelCall(std::string_view operation);
    bool callPending(std::string_view operation) const;

    // Services of the engine, reached through the scene.
    Log& log() const;
    Time& time() const;
    PrefsStore& prefs() const;

    virtual void onCreate() {}
    virtual void onEnable() {}
    virtual void onDisable() {}
    virtual void onStart() {}
    virtual void onFrame() {}
    virtual void onLateFrame() {} // after sequences: cameras follow here
    virtual void onPhysicsStep() {}
    virtual void onTriggerEnter(Collider&) {}
    virtual void onTriggerExit(Collider&) {}
    virtual void onUi(Gui&) {}
    virtual void onBeforeRender(Camera&) {}
    virtual void onQuit() {}
    virtual void onDestroy() {}

    // Leaves a pass it has nothing more to do in (where no frame is drawn, say), for good.
    void leavePass(Hook h);

  private:
    friend class SceneObject;
    friend class Scene;
    friend class Runtime;

    SceneObject* object_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;    // onEnable ran without a matching onDisable
    std::uint8_t passHooks_ = 0xff; // bit per Hook: the pass hooks its type overrides

  public:
    bool hasPassHook(Hook h) const { return passHooks_ & (1u << unsigned(h)); }
};

// Which pass hooks T overrides, read from its type: a hook it does not declare anywhere below
// Component is still Component's own, empty one.
template <class T> std::uint8_t passHooksOf() {
    auto bit = [](Hook h) { return std::uint8_t(1u << unsigned(h)); };
    std::uint8_t m = 0;
    if constexpr (!std::is_same_v<decltype(&T::onPhysicsStep), void (Component::*)()>)
        m |= bit(Hook::PhysicsStep);
    if constexpr (!std::is_same_v<decltype(&T::onFrame), void (Component::*)()>) m |= bit(Hook::Frame);
    if constexpr (!std::is_same_v<decltype(&T::onLateFrame), void (Component::*)()>)
        m |= bit(Hook::LateFrame);
    if constexpr (!std::is_same_v<decltype(&T::onUi), void (Component::*)(Gui&)>) m |= bit(Hook::Gui);
    return m;
}

template <class T> T* SceneObject::getComponent() const {
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && c->alive()) return t;
    return nullptr;
}

template <class T> std::vector<T*> SceneObject::getComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && c->alive()) out.push_back(t);
    return out;
}

template <class T> void SceneObject::collect(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !live()) return;
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && c->alive()) out.push_back(t);
    for (Transform* ch : transform_.children())
        ch->object().collect<T>(out, includeInactive);
}

template <class T> std::vector<T*> SceneObject::getComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    collect<T>(out, includeInactive);
    return out;
}

template <class T> T* SceneObject::getComponentInChildren(bool includeInactive) const {
    auto all = getComponentsInChildren<T>(includeInactive);
    return all.empty() ? nullptr : all.front();
}

} // namespace eng
