#pragma once
#include "platform/core/Component.h"
#include "platform/core/SceneObject.h"

#include <functional>
#include <memory>
#include <string>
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
    bool awake() const { return awake_; }

    // While the scene builds, objects wait for the wake; afterwards a new object's components wake
    // as they are added, unless a build batch is open (instantiation).
    SceneObject& createObject(std::string name, SceneObject* parent = nullptr);

    // Live objects in creation order.
    std::vector<SceneObject*> objects() const;
    SceneObject* findObject(const std::string& name) const; // active objects only
    SceneObject* findWithTag(const std::string& tag) const; // active objects only
    template <class T> T* findComponent() const {
        for (Component* c : components_)
            if (c && c->alive() && c->object().activeInHierarchy())
                if (auto* t = dynamic_cast<T*>(c)) return t;
        return nullptr;
    }
    template <class T> void findComponents(std::vector<T*>& out) const {
        for (Component* c : components_)
            if (c && c->alive() && c->object().activeInHierarchy())
                if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    }
    std::size_t componentCount() const;

  private:
    friend class Runtime;
    friend class SceneObject;
    friend class Component;

    void registerComponent(Component* c);
    void unregisterComponents(SceneObject& o);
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
    std::vector<Component*> pendingStart_;
    std::vector<SceneObject*> pendingDestroy_;
    std::vector<std::unique_ptr<SceneObject>> graveyard_;
    std::vector<SceneObject*>* batchCreated_ = nullptr;
};

} // namespace eng
