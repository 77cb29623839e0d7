#pragma once
#include "platform/core/Ref.h"
#include "platform/core/Transform.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace eng {

class Component;
class Engine;
class Runtime;
class Scene;

// The hooks the frame's passes call; a component is visited only by the passes whose hook its type
// overrides.
enum class Hook : std::uint8_t { PhysicsStep, Frame, LateFrame, Gui };
inline constexpr int kPassHooks = 4;
template <class T> std::uint8_t passHooksOf(); // defined in Component.h

// An object of a scene: name, tag, layer, active flag, a transform and its components.
class SceneObject : public Object {
  public:
    SceneObject(Scene& scene, std::string name);
    ~SceneObject() override;

    std::string name;
    std::string tag; // empty: no tag
    int layer = 0;
    bool hidden = false; // made at run time and owned by a component; listings for people may skip it

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Scene& scene() const { return *scene_; }
    Runtime& runtime() const;
    Engine& engine() const; // the engine above the runtime, for the game

    bool switchedOn() const { return switchedOn_; }
    // Kept up to date as flags and parents change: the passes ask it of every component each frame.
    bool live() const { return live_ && alive(); }
    void setActive(bool active);

    SceneObject* parent() const;
    SceneObject* child(int i) const;
    int childCount() const { return transform_.childCount(); }
    SceneObject* findChild(const std::string& childName) const; // direct child
    SceneObject* findDescendant(const std::string& childName) const;
    void setParent(SceneObject* parent, bool keepWorld = true);

    // Adds a component; on an awake, active object it wakes at once (onCreate, onEnable).
    template <class T, class... Args> T& addComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        attach(std::move(c), passHooksOf<T>());
        return ref;
    }
    // Defined in Component.h.
    template <class T> T* getComponent() const;
    template <class T> std::vector<T*> getComponents() const;
    // This object and its descendants, depth first; inactive ones only when asked.
    template <class T> std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
    template <class T> T* getComponentInChildren(bool includeInactive = false) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    void destroy();    // at the end of the frame
    void destroyNow(); // now: onDisable, onDestroy, every Ref reads missing
    void keepAcrossScenes();
    bool persistent() const;

  private:
    friend class Scene;
    friend class Transform;
    friend class Runtime;

    template <class T> void collect(std::vector<T*>& out, bool includeInactive) const;
    void attach(std::unique_ptr<Component> c, std::uint8_t passHooks);
    void parentChanged();
    void refreshLive(); // this object and its subtree, after a flag or parent changed
    void hierarchyActivation(bool wasActive);
    void wakeComponents();  // onCreate + onEnable of each component, in order
    void sleepComponents(); // onDisable of each enabled component, sequences end
    void markDestroyed();

    Scene* scene_;
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
    bool switchedOn_ = true;
    bool live_ = true;   // this flag and every ancestor's
    bool awake_ = false; // has been woken (its scene is live and it was active at some point)
    bool pendingDestroy_ = false;
    bool persistent_ = false;
};

} // namespace eng
