#pragma once
#include "platform/core/Log.h"
#include "platform/core/MainThreadQueue.h"
#include "platform/core/Resources.h"
#include "platform/core/Scene.h"
#include "platform/core/Services.h"
#include "platform/core/Time.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

using SceneBuilder = std::function<void(Scene&)>;

// The ground floor of the engine: scenes and their objects, the clock, the log, timed sequences and
// delayed calls, and the passes that run the components' hooks. It knows no subsystem; the engine
// above it owns the services and writes the frame.
class Runtime {
  public:
    explicit Runtime(int backgroundLoadFrames = 2);
    virtual ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    Log& log() { return log_; }
    Time& time() { return time_; }
    MainThreadQueue& mainThread() { return mainThread_; }
    Services& services() { return services_; }

    // Build order.
    void addScene(std::string name, SceneBuilder build);
    int sceneCount() const { return int(buildOrder_.size()); }
    int sceneIndex(std::string_view name) const; // -1 when absent
    const std::string& sceneName(int index) const;

    // Immediate loads replace the scene at the end of this frame; background loads a few frames later,
    // the current scene running meanwhile. An unknown scene is a logged error and nothing changes.
    bool loadScene(std::string_view name);
    bool loadScene(int buildIndex);
    bool loadSceneWhileRunning(std::string_view name);
    bool loadSceneWhileRunning(int buildIndex);
    bool loadPending() const { return pendingLoad_.has_value(); }
    // Switches now, outside any frame: for booting and tests.
    void loadSceneNow(std::string_view name);

    Scene& activeScene() { return *active_; }
    Scene& persistentScene() { return *persistent_; }
    int sceneLoads() const { return sceneLoads_; }

    // Lookups over the active scene, then the objects kept across loads; active objects only.
    template <class T> T* first() const {
        if (T* t = active_->findComponent<T>()) return t;
        return persistent_->findComponent<T>();
    }
    template <class T> std::vector<T*> all() const {
        std::vector<T*> out;
        active_->findComponents<T>(out);
        persistent_->findComponents<T>(out);
        return out;
    }
    SceneObject* findTagged(const std::string& tag) const;
    SceneObject* findObject(const std::string& name) const;

    SceneObject* instantiate(TemplateRef t, glm::vec3 position, glm::quat rotation);

    // Runs `fn`, logging any exception as one line naming the component, its object and the hook.
    template <class F> void guarded(Component* c, const char* hook, F&& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            reportException(c, hook, e.what());
        } catch (...) {
            reportException(c, hook, "unknown exception");
        }
    }
    void reportException(Component* c, const char* hook, const char* what);

    // Sequences and delayed calls, owned by components.
    void startSequence(Component& owner, TimedSequence seq);
    void stopSequences(Component& owner);
    int runningSequences(const Component& owner) const;
    void callAfter(Component& owner, std::string op, float delay, std::function<void()> fn);
    void cancelCall(const Component& owner, std::string_view op);
    bool callPending(const Component& owner, std::string_view op) const;

    // Calls `fn` for every live component of the active and kept scenes (creation order).
    void forEachComponent(const std::function<void(Component&)>& fn);

  protected:
    // The steps a frame is made of; the engine puts them in order.
    void advanceClock(float unscaledDt);
    void drainMainThread();
    void runStarts();
    // Runs a hook on every started, active and enabled component whose type overrides it (creation
    // order). Components added during the pass join from the next pass.
    template <class F> void runPass(Hook hook, const char* name, F&& fn) {
        for (Scene* s : {active_.get(), persistent_.get()}) {
            const std::vector<Component*>& list = s->hooked_[int(hook)];
            const std::size_t n = list.size();
            for (std::size_t i = 0; i < n; ++i) {
                Component* c = list[i];
                if (c && c->alive() && c->started_ && c->liveAndEnabled()) guarded(c, name, [&] { fn(*c); });
            }
        }
    }
    void runSequencesAndCalls();
    void endFrame(); // pending destroys, then a pending scene load
    // Destroys every object, kept ones too; for the owner's destructor, while its services live.
    void unloadAll();
    // The old scene's objects are gone; the new one is not built yet.
    virtual void sceneUnloaded() {}

  private:
    friend class SceneObject;
    friend class Scene;

    struct PendingLoad {
        int index;
        int framesLeft;
    };
    struct RunningSequence {
        Component* owner;
        Life life;
        TimedSequence::Handle handle;
        double due;
        bool unscaled = false; // `due` is on the unscaled clock
    };
    struct DelayedCall {
        Component* owner;
        Life life;
        std::string op;
        double due;
        std::function<void()> fn;
    };

    bool requestLoad(int index, int frames);
    void switchScene(int index);
    void resume(RunningSequence& s);
    void eachLive(Scene& s, const std::function<void(Component&)>& fn);

    Log log_;
    Time time_;
    MainThreadQueue mainThread_;
    Services services_;
    int backgroundLoadFrames_;

    struct SceneDef {
        std::string name;
        SceneBuilder build;
    };
    std::vector<SceneDef> buildOrder_;
    std::unique_ptr<Scene> active_;
    std::unique_ptr<Scene> persistent_;
    std::optional<PendingLoad> pendingLoad_;
    int sceneLoads_ = 0;
    std::vector<RunningSequence> sequences_;
    std::vector<DelayedCall> calls_;
};

} // namespace eng
