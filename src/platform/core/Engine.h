#pragma once
#include "platform/adnet/AdNetworks.h"
#include "platform/core/Application.h"
#include "platform/core/Log.h"
#include "platform/core/MainThreadQueue.h"
#include "platform/core/Resources.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/render/Renderer.h"
#include "platform/store/PrefsStore.h"
#include "platform/ui/Gui.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class PrefsStore;
class PhysicsWorld;

using SceneBuilder = std::function<void(Scene&)>;

// What draws a frame on the desktop; headless there is none.
class Presenter {
  public:
    virtual ~Presenter() = default;
    virtual void present(Engine& engine) = 0; // render cameras (calling onBeforeRender), then UI
};

struct EngineConfig {
    bool headless = true;
    std::unique_ptr<PrefsStore> prefs; // memory only when not given
    int backgroundLoadFrames = 2;      // frames a background load takes before it replaces the scene
    adnet::AdSimulatorSettings ads;    // how the simulated ad networks behave
    bool echoLog = false;
};

// The engine: scenes, time, services. One per process in the game; tests make a fresh one each.
class Engine {
  public:
    explicit Engine(EngineConfig config = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    Log& log() { return log_; }
    Time& time() { return time_; }
    PrefsStore& prefs() { return *prefs_; }
    MainThreadQueue& mainThread() { return mainThread_; }
    Input& input() { return input_; }
    Gui& gui() { return *gui_; }
    void setGui(std::unique_ptr<Gui> gui) { gui_ = std::move(gui); }
    Application& app() { return app_; }
    Resources& resources() { return resources_; }
    PhysicsWorld& physics() { return *physics_; }
    adnet::AdNetworks& ads() { return *ads_; }
    void setPresenter(Presenter* p) { presenter_ = p; }
    Renderer* renderer() { return renderer_; }
    void setRenderer(Renderer* r) { renderer_ = r; }
    RenderSettings& renderSettings() { return renderSettings_; }
    bool headless() const { return headless_; }

    // Build order.
    void addScene(std::string name, SceneBuilder build);
    int sceneCount() const { return int(buildOrder_.size()); }
    int sceneIndex(std::string_view name) const; // -1 when absent
    const std::string& sceneName(int index) const;

    // Immediate loads replace the scene at the end of this frame; background loads a few frames later,
    // the current scene running meanwhile. An unknown scene is a logged error and nothing changes.
    bool loadScene(std::string_view name);
    bool loadScene(int buildIndex);
    bool loadSceneInBackground(std::string_view name);
    bool loadSceneInBackground(int buildIndex);
    bool loadPending() const { return pendingLoad_.has_value(); }
    // Switches now, outside any frame: for booting and tests.
    void loadSceneNow(std::string_view name);

    Scene& activeScene() { return *active_; }
    Scene& persistentScene() { return *persistent_; }
    int sceneLoads() const { return sceneLoads_; }

    // Lookups over the active scene, then the objects kept across loads; active objects only.
    template <class T> T* findObjectOfType() const {
        if (T* t = active_->findComponent<T>()) return t;
        return persistent_->findComponent<T>();
    }
    template <class T> std::vector<T*> findObjectsOfType() const {
        std::vector<T*> out;
        active_->findComponents<T>(out);
        persistent_->findComponents<T>(out);
        return out;
    }
    SceneObject* findWithTag(const std::string& tag) const;
    SceneObject* findObject(const std::string& name) const;

    SceneObject* instantiate(TemplateRef t, glm::vec3 position, glm::quat rotation);

    // One frame of `unscaledDt` real seconds.
    void frame(float unscaledDt);
    void runFrames(int count, float unscaledDt = 1.0f / 60.0f);
    // Runs frames until `gameSeconds` of game time have passed (or maxFrames).
    void runGameSeconds(double gameSeconds, float unscaledDt = 1.0f / 60.0f, long maxFrames = 10'000'000);

    // Wall-clock cost of the frames so far, split into the physics steps and the rest.
    struct FrameCost {
        double physicsSeconds = 0;
        double totalSeconds = 0;
        long frames = 0;
    };
    const FrameCost& frameCost() const { return frameCost_; }
    void resetFrameCost() { frameCost_ = {}; }

    // Runs every onQuit, then writes the store out.
    void shutdown();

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
    void invoke(Component& owner, std::string op, float delay, std::function<void()> fn);
    void cancelInvoke(const Component& owner, std::string_view op);
    bool isInvoking(const Component& owner, std::string_view op) const;

    // Calls `fn` for every live component of the active and kept scenes (creation order).
    void forEachComponent(const std::function<void(Component&)>& fn);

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
    void runStarts();
    void runPhysics();
    void runSequencesAndCalls();
    void resume(RunningSequence& s);
    void drainMainThread();
    void eachLive(Scene& s, const std::function<void(Component&)>& fn);

    Log log_;
    Time time_;
    MainThreadQueue mainThread_;
    std::unique_ptr<PrefsStore> prefs_;
    Input input_;
    std::unique_ptr<Gui> gui_;
    Application app_;
    Resources resources_;
    std::unique_ptr<adnet::AdNetworks> ads_;
    std::unique_ptr<PhysicsWorld> physics_;
    Presenter* presenter_ = nullptr;
    Renderer* renderer_ = nullptr;
    RenderSettings renderSettings_;
    bool headless_;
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
    double physicsAccumulator_ = 0.0;
    std::vector<RunningSequence> sequences_;
    std::vector<DelayedCall> calls_;
    bool shutDown_ = false;
    FrameCost frameCost_;
};

} // namespace eng
