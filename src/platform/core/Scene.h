#pragma once
#include "platform/core/Component.h"
#include "platform/core/SceneObject.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace eng {

class Engine;
class Runtime;

// A loaded scene: owns its objects. Also used for the holder of objects kept across loads.
class Scene {
  public:
    Scene(Runtime& runtime, std::string name, int buildIndex);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }
    Runtime& runtime() const { return runtime_; }
    Engine& engine() const; // the engine above the runtime, for the game

    // While the scene builds, objects wait for the wake; afterwards a new object's components wake
    // as they are added, unless a build batch is open (instantiation).
    SceneObject& createObject(std::string name, SceneObject* parent = nullptr);

    // Live objects in creation order.
    std::vector<SceneObject*> objects() const;
    SceneObject* findObject(const std::string& name) const; // active objects only
    SceneObject* findTagged(const std::string& tag) const;  // active objects only
    template <class T> T* findComponent() const {
        for (const auto& [c, t] : ofType<T>())
            if (c->alive() && c->object().live()) return static_cast<T*>(t);
        return nullptr;
    }
    template <class T> void findComponents(std::vector<T*>& out) const {
        for (const auto& [c, t] : ofType<T>())
            if (c->alive() && c->object().live()) out.push_back(static_cast<T*>(t));
    }

  private:
    friend class Runtime;

    // The components that are a T, in creation order, each with its T pointer; made on first ask
    // and again after the components change, so lookups need no cast over every component.
    using Typed = std::vector<std::pair<Component*, void*>>;
    template <class T> static inline const char typeKey = 0;
    template <class T> const Typed& ofType() const {
        TypedList& l = typedList(&typeKey<T>);
        if (l.generation != generation_) {
            l.items.clear();
            for (Component* c : components_)
                if (c && c->alive())
                    if (T* t = dynamic_cast<T*>(c)) l.items.emplace_back(c, static_cast<void*>(t));
            l.generation = generation_;
        }
        return l.items;
    }
    struct TypedList {
        const void* key;
        unsigned long generation;
        Typed items;
    };
    TypedList& typedList(const void* key) const;
    void componentsChanged() { ++generation_; }
    friend class SceneObject;
    friend class Component;

    void registerComponent(Component* c);
    void unregisterComponents(SceneObject& o);
    void leavePass(Component* c, Hook h);
    void wakeAll();
    void beginBatch() { ++batchDepth_; }
    void endBatch(const std::vector<SceneObject*>& created);
    bool deferWake() const { return !awake_ || batchDepth_ > 0; }
    void bury(SceneObject& o);      // moves a destroyed object to the graveyard
    void flushEndOfFrame();         // pending destroys, then frees the graveyard
    void unloadInto(Scene* holder); // destroys everything not kept; kept roots move to holder
    void adopt(std::unique_ptr<SceneObject> o);

    Runtime& runtime_;
    std::string name_;
    int buildIndex_;
    bool awake_ = false;
    int batchDepth_ = 0;
    std::vector<std::unique_ptr<SceneObject>> objects_;
    std::vector<Component*> components_; // creation order; null where destroyed or moved
    bool holes_ = false;                 // a list above holds a null the end of frame removes
    // components_ again, one list per pass hook, holding only the components that override it.
    std::array<std::vector<Component*>, kPassHooks> hooked_;
    unsigned long generation_ = 1; // bumped whenever components_ changes
    mutable std::vector<TypedList> typed_;
    std::vector<Component*> pendingStart_;
    // Components left waiting in pendingStart_ (not live or not enabled) can only start once an object's
    // live flag or a component's enabled flag changes: until then the start pass need not look again.
    std::uint64_t liveChanges_ = 0;
    std::uint64_t startsLookedAt_ = ~std::uint64_t(0); // liveChanges_ when the start pass last looked
    std::size_t startsLeftWaiting_ = 0;                // and how many it left waiting
    std::vector<SceneObject*> pendingDestroy_;
    std::vector<std::unique_ptr<SceneObject>> graveyard_;
    std::vector<SceneObject*>* batchCreated_ = nullptr;
    bool unloading_ = false;              // the whole scene is going: objects stay listed until the end
    std::vector<SceneObject*> buryOrder_; // while unloading, the order objects were destroyed in
};

} // namespace eng
