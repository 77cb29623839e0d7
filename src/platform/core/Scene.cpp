#include "platform/core/Scene.h"
#include "platform/core/Runtime.h"

#include <algorithm>
#include <unordered_map>

namespace eng {

Scene::Scene(Runtime& runtime, std::string name, int buildIndex)
    : runtime_(runtime), name_(std::move(name)), buildIndex_(buildIndex) {}

// Throws std::logic_error, through Services::get, when no Engine has been provided.
Engine& Scene::engine() const {
    return runtime_.services().get<Engine>();
}

Scene::~Scene() = default;

SceneObject& Scene::createObject(std::string name, SceneObject* parent) {
    auto obj = std::make_unique<SceneObject>(*this, std::move(name));
    SceneObject& ref = *obj;
    objects_.push_back(std::move(obj));
    // With keepWorld false the local transform stays as it is, so the object starts at its
    // parent's place. The call also refreshes the active flag, so a child of an inactive parent
    // starts inactive.
    if (parent) ref.transform_.setParent(&parent->transform_, false);
    if (batchCreated_) batchCreated_->push_back(&ref);
    return ref;
}

std::vector<SceneObject*> Scene::objects() const {
    std::vector<SceneObject*> out;
    for (auto& o : objects_)
        if (o->alive()) out.push_back(o.get());
    return out;
}

SceneObject* Scene::findObject(const std::string& name) const {
    for (auto& o : objects_)
        if (o->alive() && o->name == name && o->live()) return o.get();
    return nullptr;
}

SceneObject* Scene::findTagged(const std::string& tag) const {
    for (auto& o : objects_)
        if (o->alive() && o->tag == tag && o->live()) return o.get();
    return nullptr;
}

Scene::TypedList& Scene::typedList(const void* key) const {
    for (TypedList& l : typed_)
        if (l.key == key) return l;
    // Generation 0 never matches generation_, which starts at 1, so ofType fills the new entry on
    // its first use. Adding an entry may move the others, so a returned reference holds only until
    // a new type is asked for.
    typed_.push_back({key, 0, {}});
    return typed_.back();
}

void Scene::registerComponent(Component* c) {
    components_.push_back(c);
    // A component is listed once per hook it overrides: one with Frame and Gui goes into two of
    // the four lists.
    for (int h = 0; h < kPassHooks; ++h)
        if (c->hasPassHook(Hook(h))) hooked_[h].push_back(c);
    componentsChanged();
}

void Scene::leavePass(Component* c, Hook h) {
    auto& list = hooked_[int(h)];
    auto it = std::find(list.begin(), list.end(), c);
    if (it == list.end()) return;
    *it = nullptr; // the others keep their order; the end of the frame closes the gap
    holes_ = true;
}

void Scene::unregisterComponents(SceneObject& o) {
    for (auto& c : o.components_) {
        auto it = std::find(components_.begin(), components_.end(), c.get());
        if (it != components_.end()) *it = nullptr;
        for (int h = 0; h < kPassHooks; ++h) {
            if (!c->hasPassHook(Hook(h))) continue;
            auto& list = hooked_[h];
            auto hi = std::find(list.begin(), list.end(), c.get());
            if (hi != list.end()) *hi = nullptr;
        }
        auto ps = std::find(pendingStart_.begin(), pendingStart_.end(), c.get());
        if (ps != pendingStart_.end()) *ps = nullptr;
    }
    holes_ = true;
    componentsChanged();
}

// Object by object, in creation order: each active object's components get onCreate then onEnable
// before the next object wakes.
void Scene::wakeAll() {
    awake_ = true;
    // Index loop: creation steps may create objects, which wake as they are made.
    std::vector<SceneObject*> order;
    for (auto& o : objects_)
        order.push_back(o.get());
    for (SceneObject* o : order)
        if (o->alive() && !o->awake_ && o->live()) o->wakeComponents();
}

void Scene::endBatch(const std::vector<SceneObject*>& created) {
    --batchDepth_;
    if (deferWake()) return;
    std::vector<Life> lives;
    for (SceneObject* o : created)
        lives.push_back(o->life());
    for (std::size_t i = 0; i < created.size(); ++i)
        if (lives[i]->alive && !created[i]->awake_ && created[i]->live()) created[i]->wakeComponents();
}

void Scene::bury(SceneObject& o) {
    if (unloading_) {
        // Everything goes: no need to take it out of the lists one object at a time (which made
        // unloading a scene quadratic in its objects), only to free it in the same order.
        buryOrder_.push_back(&o);
        return;
    }
    unregisterComponents(o);
    auto it = std::find_if(objects_.begin(), objects_.end(), [&](auto& p) { return p.get() == &o; });
    if (it != objects_.end()) {
        // Destruction can be running inside one of this object's own hooks, so its memory must
        // outlast the call.
        graveyard_.push_back(std::move(*it));
        objects_.erase(it);
    }
}

void Scene::flushEndOfFrame() {
    // Destroys requested this frame; ones already gone are skipped.
    while (!pendingDestroy_.empty()) {
        std::vector<SceneObject*> batch;
        batch.swap(pendingDestroy_);
        std::vector<Life> lives;
        for (SceneObject* o : batch)
            lives.push_back(o->life());
        for (std::size_t i = 0; i < batch.size(); ++i)
            if (lives[i]->alive) batch[i]->destroyNow();
    }
    graveyard_.clear();
    // Most frames destroy nothing: the lists are only walked when something left them.
    if (!holes_) return;
    holes_ = false;
    components_.erase(std::remove(components_.begin(), components_.end(), nullptr), components_.end());
    for (auto& list : hooked_)
        list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    pendingStart_.erase(std::remove(pendingStart_.begin(), pendingStart_.end(), nullptr),
                        pendingStart_.end());
}

void Scene::adopt(std::unique_ptr<SceneObject> o) {
    o->scene_ = this;
    for (auto& c : o->components_)
        if (c->alive()) {
            registerComponent(c.get());
            // unregisterComponents took it out of the old scene's queue, so an unstarted component
            // must be queued again here.
            if (!c->started_) pendingStart_.push_back(c.get());
        }
    objects_.push_back(std::move(o));
}

void Scene::unloadInto(Scene* holder) {
    // Kept roots (and their subtrees) move to the holder first.
    if (holder) {
        std::vector<SceneObject*> kept;
        for (auto& o : objects_)
            if (o->alive() && o->persistent()) kept.push_back(o.get());
        for (SceneObject* k : kept) {
            unregisterComponents(*k);
            auto it = std::find_if(objects_.begin(), objects_.end(), [&](auto& p) { return p.get() == k; });
            std::unique_ptr<SceneObject> owned = std::move(*it);
            objects_.erase(it);
            holder->adopt(std::move(owned));
        }
    }
    unloading_ = true;
    for (SceneObject* root : objects()) {
        if (root->alive() && !root->parent()) root->destroyNow();
    }
    for (SceneObject* o : objects())
        if (o->alive()) o->destroyNow();
    unloading_ = false;
    pendingDestroy_.clear();
    graveyard_.clear();
    // Freed in the order they were destroyed, as the graveyard would have freed them.
    std::unordered_map<SceneObject*, std::size_t> order;
    for (std::size_t i = 0; i < buryOrder_.size(); ++i)
        order.emplace(buryOrder_[i], i);
    buryOrder_.clear();
    auto place = [&](const std::unique_ptr<SceneObject>& o) {
        auto it = order.find(o.get());
        return it == order.end() ? order.size() : it->second;
    };
    std::stable_sort(objects_.begin(), objects_.end(),
                     [&](const auto& a, const auto& b) { return place(a) < place(b); });
    objects_.clear();
    components_.clear();
    for (auto& list : hooked_)
        list.clear();
    componentsChanged();
    pendingStart_.clear();
}

} // namespace eng
