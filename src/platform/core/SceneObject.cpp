#include "platform/core/SceneObject.h"
#include "platform/core/Component.h"
#include "platform/core/Runtime.h"
#include "platform/core/Scene.h"

namespace eng {

SceneObject::SceneObject(Scene& scene, std::string n)
    : name(std::move(n)), scene_(&scene), transform_(*this) {}

SceneObject::~SceneObject() = default;

Runtime& SceneObject::runtime() const {
    return scene_->runtime();
}

Engine& SceneObject::engine() const {
    return scene_->engine();
}

void SceneObject::refreshLive() {
    const Transform* p = transform_.parent();
    const bool was = live_;
    live_ = switchedOn_ && (!p || p->object().live_);
    if (live_ != was && scene_) ++scene_->liveChanges_;
    for (Transform* c : transform_.children())
        c->object().refreshLive();
}

SceneObject* SceneObject::parent() const {
    return transform_.parent() ? &transform_.parent()->object() : nullptr;
}

SceneObject* SceneObject::child(int i) const {
    Transform* t = transform_.child(i);
    return t ? &t->object() : nullptr;
}

SceneObject* SceneObject::findChild(const std::string& childName) const {
    Transform* t = transform_.find(childName);
    return t ? &t->object() : nullptr;
}

// Depth first, inactive objects included: a match below the first child wins over a second child
// of the same name.
SceneObject* SceneObject::findDescendant(const std::string& childName) const {
    for (Transform* c : transform_.children()) {
        if (c->object().name == childName) return &c->object();
        if (SceneObject* d = c->object().findDescendant(childName)) return d;
    }
    return nullptr;
}

void SceneObject::setParent(SceneObject* p, bool keepWorld) {
    bool was = live();
    transform_.setParent(p ? &p->transform_ : nullptr, keepWorld);
    hierarchyActivation(was);
}

void SceneObject::parentChanged() {
    refreshLive();
}

void SceneObject::setActive(bool active) {
    if (switchedOn_ == active || !alive()) return;
    bool was = live();
    switchedOn_ = active;
    refreshLive();
    hierarchyActivation(was);
}

// Called after something changed this object's place or flag; wakes or sleeps the subtree whose
// effective state changed.
void SceneObject::hierarchyActivation(bool wasActive) {
    bool now = live();
    if (now == wasActive || scene_->deferWake()) return;
    // Children whose own flag is off are unaffected either way.
    std::vector<SceneObject*> subtree;
    std::function<void(SceneObject&)> gather = [&](SceneObject& o) {
        subtree.push_back(&o);
        for (Transform* c : o.transform_.children())
            if (c->object().switchedOn_) gather(c->object());
    };
    gather(*this);
    for (SceneObject* o : subtree) {
        if (!o->alive()) continue;
        if (now)
            o->wakeComponents();
        else
            o->sleepComponents();
    }
}

void SceneObject::wakeComponents() {
    Runtime& e = runtime();
    awake_ = true;
    // Index loop: a hook may add components to this object.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (!alive() || !live()) return;
        if (!c->alive()) continue;
        if (!c->created_) {
            c->created_ = true;
            e.guarded(c, "onCreate", [&] { c->onCreate(); });
            if (!alive() || !c->alive()) return;
        }
        if (c->enabled_ && !c->enabledCalled_ && live()) {
            c->enabledCalled_ = true;
            e.guarded(c, "onEnable", [&] { c->onEnable(); });
        }
        if (!c->started_ && c->alive()) scene_->pendingStart_.push_back(c);
    }
}

void SceneObject::sleepComponents() {
    Runtime& e = runtime();
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (!c->alive()) continue;
        // Sequences end even for a component that is not enabled; only onDisable depends on
        // enabledCalled_.
        e.stopSequences(*c);
        if (c->enabledCalled_) {
            c->enabledCalled_ = false;
            e.guarded(c, "onDisable", [&] { c->onDisable(); });
        }
    }
}

void SceneObject::attach(std::unique_ptr<Component> c, std::uint8_t passHooks) {
    c->object_ = this;
    c->passHooks_ = passHooks;
    Component* raw = c.get();
    components_.push_back(std::move(c));
    scene_->registerComponent(raw);
    if (!scene_->deferWake() && live()) {
        Runtime& e = runtime();
        raw->created_ = true;
        e.guarded(raw, "onCreate", [&] { raw->onCreate(); });
        if (raw->alive() && raw->enabled_ && live()) {
            raw->enabledCalled_ = true;
            e.guarded(raw, "onEnable", [&] { raw->onEnable(); });
        }
        if (raw->alive()) scene_->pendingStart_.push_back(raw);
    }
}

// Only queues the object: it stays alive and active until flushEndOfFrame. The flag makes repeated
// calls harmless.
void SceneObject::destroy() {
    if (!alive() || pendingDestroy_) return;
    pendingDestroy_ = true;
    scene_->pendingDestroy_.push_back(this);
}

void SceneObject::destroyNow() {
    if (!alive()) return;
    // Disable the whole subtree first, then destroy it, children after their parent.
    std::vector<SceneObject*> subtree;
    std::function<void(SceneObject&)> gather = [&](SceneObject& o) {
        subtree.push_back(&o);
        for (Transform* c : o.transform_.children())
            gather(c->object());
    };
    gather(*this);
    Runtime& e = runtime();
    for (SceneObject* o : subtree)
        if (o->live()) o->sleepComponents();
    for (SceneObject* o : subtree) {
        for (auto& c : o->components_) {
            if (!c->alive()) continue;
            e.stopSequences(*c);
            if (c->created_) e.guarded(c.get(), "onDestroy", [&] { c->onDestroy(); });
        }
    }
    if (Transform* p = transform_.parent()) p->detachChild(&transform_);
    transform_.parent_ = nullptr;
    for (SceneObject* o : subtree)
        o->markDestroyed();
    for (SceneObject* o : subtree)
        o->scene_->bury(*o);
}

void SceneObject::markDestroyed() {
    Runtime& e = runtime();
    for (auto& c : components_) {
        if (!c->alive()) continue;
        e.cancelCall(*c, {});
        c->markDead();
    }
    markDead();
}

void SceneObject::keepAcrossScenes() {
    transform_.root()->object().persistent_ = true;
}

bool SceneObject::persistent() const {
    const Transform* t = &transform_;
    while (t->parent())
        t = t->parent();
    return t->object().persistent_;
}

} // namespace eng
