/*
 * Drives the whole game: it owns the active scene, a persistent scene that outlives scene changes,
 * the physics, and the lists of running sequences and delayed calls. `frame` advances the clock
 * and passes control through the stages in a fixed order, with component hooks run through
 * `guarded`. Lists that hooks may extend are walked by index up to the size they had at the start.
 * Owners are held as raw pointers beside a life token, and the token must be checked before the
 * pointer is used. Scene loads are normally only noted and carried out at the end of a frame.
 */
#include "platform/core/Engine.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/store/PrefsStore.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace eng {

namespace {
// Waits that end within this of the clock count as due, so 50 steps of 0.02 s make one second.
constexpr double kDueSlack = 1e-6;
} // namespace

Engine::Engine(EngineConfig config)
    : prefs_(config.prefs ? std::move(config.prefs) : PrefsStore::inMemory()), gui_(std::make_unique<Gui>()),
      app_(config.headless), headless_(config.headless), backgroundLoadFrames_(config.backgroundLoadFrames) {
    log_.setEcho(config.echoLog);
    ads_ = std::make_unique<adnet::AdNetworks>(mainThread_, config.ads, &log_);
    physics_ = std::make_unique<PhysicsWorld>(*this);
    // An empty scene with index -1 stands in until the first load, so `active_` is never null for
    // lookups and passes.
    active_ = std::make_unique<Scene>(*this, "", -1);
    active_->awake_ = true;
    persistent_ = std::make_unique<Scene>(*this, "DontDestroyOnLoad", -1);
    persistent_->awake_ = true;
}

// `shutdown` comes first because `onQuit` needs the scenes alive. Coroutine handles do not free
// their frames by themselves, so those left are destroyed by hand.
Engine::~Engine() {
    shutdown();
    active_->unloadInto(nullptr);
    persistent_->unloadInto(nullptr);
    for (auto& s : sequences_)
        if (s.handle) s.handle.destroy();
    sequences_.clear();
}

void Engine::shutdown() {
    if (shutDown_) return;
    // Set before the hooks run, so `onQuit` runs once even if a hook calls `shutdown` again or the
    // destructor follows an explicit call.
    shutDown_ = true;
    forEachComponent([&](Component& c) { guarded(&c, "onQuit", [&] { c.onQuit(); }); });
    prefs_->close();
}

void Engine::reportException(Component* c, const char* hook, const char* what) {
    std::string line = "Exception in ";
    // A component not attached to an object has no name to read, so it shows as '?'.
    if (c)
        line += c->typeName() + " on '" + (c->object_ ? c->object().name : std::string("?")) + "'";
    else
        line += "engine";
    line += std::string(" during ") + hook + ": " + what;
    log_.write(line);
}

// ---- scenes --------------------------------------------------------------------------------

void Engine::addScene(std::string name, SceneBuilder build) {
    // The position in this list is the build index, so the order of the calls counts.
    buildOrder_.push_back({std::move(name), std::move(build)});
}

// With duplicate names the first one added wins; an unknown name gives -1.
int Engine::sceneIndex(std::string_view name) const {
    for (std::size_t i = 0; i < buildOrder_.size(); ++i)
        if (buildOrder_[i].name == name) return int(i);
    return -1;
}

const std::string& Engine::sceneName(int index) const {
    return buildOrder_.at(index).name;
}

bool Engine::requestLoad(int index, int frames) {
    if (index < 0 || index >= sceneCount()) {
        log_.write("Scene load failed: build index " + std::to_string(index) + " is not in the build order");
        return false;
    }
    // Only one load can wait: a later request replaces an earlier one.
    pendingLoad_ = PendingLoad{index, frames};
    return true;
}

bool Engine::loadScene(std::string_view name) {
    int i = sceneIndex(name);
    if (i < 0) {
        log_.write("Scene load failed: no scene named '" + std::string(name) + "' in the build order");
        return false;
    }
    return requestLoad(i, 0);
}
bool Engine::loadScene(int buildIndex) {
    return requestLoad(buildIndex, 0);
}

bool Engine::loadSceneInBackground(std::string_view name) {
    int i = sceneIndex(name);
    if (i < 0) {
        log_.write("Scene load failed: no scene named '" + std::string(name) + "' in the build order");
        return false;
    }
    return requestLoad(i, backgroundLoadFrames_);
}
bool Engine::loadSceneInBackground(int buildIndex) {
    return requestLoad(buildIndex, backgroundLoadFrames_);
}

// Switches inside the call instead of at the end of the frame, so the old scene's objects are
// unloaded before it returns.
void Engine::loadSceneNow(std::string_view name) {
    int i = sceneIndex(name);
    if (i < 0) {
        log_.write("Scene load failed: no scene named '" + std::string(name) + "' in the build order");
        return;
    }
    switchScene(i);
}

void Engine::switchScene(int index) {
    // Cleared first, so a load requested while the new scene is built or woken is kept for the end
    // of a later frame.
    pendingLoad_.reset();
    active_->unloadInto(persistent_.get());
    physics_->sceneUnloaded();
    // Sequences and calls of the old scene's components are gone with them.
    std::erase_if(sequences_, [](RunningSequence& s) {
        // Goes by the owner's life rather than its scene, so sequences of components that survive
        // the unload carry on.
        if (s.life->alive) return false;
        if (s.handle) s.handle.destroy();
        return true;
    });
    std::erase_if(calls_, [](DelayedCall& c) { return !c.life->alive; });
    // The assignment destroys the old `Scene` object, which had to stay until its unload was done.
    active_ = std::make_unique<Scene>(*this, buildOrder_[index].name, index);
    ++sceneLoads_;
    log_.write("Scene loaded: " + active_->name());
    Scene& s = *active_;
    try {
        // A builder that throws does not stop the load: the objects it made up to then are still
        // woken below.
        buildOrder_[index].build(s);
    } catch (const std::exception& e) {
        log_.write("Scene '" + s.name() + "' failed to build: " + e.what());
    }
    s.wakeAll();
}

SceneObject* Engine::findWithTag(const std::string& tag) const {
    if (SceneObject* o = active_->findWithTag(tag)) return o;
    return persistent_->findWithTag(tag);
}

// The active scene is searched first, so its object hides one of the same name in the persistent
// scene.
SceneObject* Engine::findObject(const std::string& name) const {
    if (SceneObject* o = active_->findObject(name)) return o;
    return persistent_->findObject(name);
}

SceneObject* Engine::instantiate(TemplateRef t, glm::vec3 position, glm::quat rotation) {
    if (!t) {
        log_.write("Instantiate failed: the template is missing");
        return nullptr;
    }
    Scene& s = *active_;
    std::vector<SceneObject*> created;
    // Points at a local list, so it has to be reset before this function returns, also after a
    // failed build. What a failed build did create still goes through `endBatch`.
    s.batchCreated_ = &created;
    s.beginBatch();
    SceneObject* root = nullptr;
    try {
        root = &t->build(s);
        root->transform().setPositionAndRotation(position, rotation);
    } catch (const std::exception& e) {
        log_.write("Instantiate of '" + t->name + "' failed: " + e.what());
    }
    s.batchCreated_ = nullptr;
    s.endBatch(created);
    // Ending the batch can leave the root dead, so callers get nullptr then as well as after a
    // failed build.
    return root && root->alive() ? root : nullptr;
}

// ---- sequences and delayed calls -------------------------------------------------------------

void Engine::startSequence(Component& owner, TimedSequence seq) {
    // `release` hands over the coroutine frame, so from here each path must destroy it or store it
    // in `sequences_`.
    TimedSequence::Handle h = seq.release();
    if (!h) return;
    if (!owner.alive() || !owner.object().activeInHierarchy()) {
        h.destroy();
        return;
    }
    RunningSequence s{&owner, owner.life(), h, 0.0};
    // The first step runs on a local entry, because that step may start other sequences and make
    // the vector move.
    resume(s);
    if (!s.handle) return;
    // Its first step may have ended its own object.
    if (!s.life->alive || !owner.object().activeInHierarchy()) {
        s.handle.destroy();
        return;
    }
    sequences_.push_back(s);
}

// Runs one step: up to the next wait, or to the end.
void Engine::resume(RunningSequence& s) {
    // An exception inside the coroutine does not come out here; it is kept in the promise and
    // reported below. The owner is named only if it is still alive.
    s.handle.resume();
    auto& p = s.handle.promise();
    if (p.error) {
        try {
            std::rethrow_exception(p.error);
        } catch (const std::exception& e) {
            reportException(s.life->alive ? s.owner : nullptr, "sequence", e.what());
        } catch (...) {
            reportException(s.life->alive ? s.owner : nullptr, "sequence", "unknown exception");
        }
        p.error = nullptr;
    }
    if (s.handle.done()) {
        s.handle.destroy();
        s.handle = {};
    } else {
        // Counted from the current clock, not from the previous due time: a wait of 1 s reached at
        // 2.5 s ends at 3.5 s. A wait of 0 continues on the next frame, as a pass visits an entry
        // once.
        s.due = time_.time + p.waitSeconds;
    }
}

void Engine::stopSequences(Component& owner) {
    for (auto& s : sequences_)
        if (s.owner == &owner && s.handle) {
            // The frame may be inside this very sequence (it deactivated its own object): let the
            // resume loop destroy it after the step returns.
            s.owner = nullptr;
            // A fresh dead token marks this entry alone for removal; the component's own token,
            // shared with its other calls, stays alive.
            s.life = std::make_shared<LifeToken>(LifeToken{false});
        }
}

int Engine::runningSequences(const Component& owner) const {
    return int(std::count_if(sequences_.begin(), sequences_.end(), [&](const RunningSequence& s) {
        return s.owner == &owner && s.handle && s.life->alive;
    }));
}

void Engine::invoke(Component& owner, std::string op, float delay, std::function<void()> fn) {
    calls_.push_back({&owner, owner.life(), std::move(op), time_.time + delay, std::move(fn)});
}

void Engine::cancelInvoke(const Component& owner, std::string_view op) {
    // An empty name cancels all of the owner's calls. Entries are only emptied here, since this
    // may run from inside the loop over `calls_`; that loop's clean-up removes them.
    for (auto& c : calls_)
        if (c.owner == &owner && (op.empty() || c.op == op)) c.fn = nullptr;
}

// A call that is running no longer counts, because its function has been taken out of the entry.
bool Engine::isInvoking(const Component& owner, std::string_view op) const {
    return std::any_of(calls_.begin(), calls_.end(), [&](const DelayedCall& c) {
        return c.owner == &owner && c.fn && c.op == op && c.life->alive;
    });
}

void Engine::runSequencesAndCalls() {
    // Only what exists now: a sequence started by a step waits for a later frame.
    std::size_t n = sequences_.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!sequences_[i].handle || !sequences_[i].life->alive) continue;
        if (sequences_[i].due > time_.time + kDueSlack) continue;
        // Works on a copy because a reference into the vector would dangle if the step started
        // another sequence.
        RunningSequence s = sequences_[i];
        resume(s);
        // The vector may have grown during the step.
        sequences_[i].handle = s.handle;
        // Writing the state back matters: a finished sequence has an empty handle now, and the old
        // one would be destroyed twice.
        sequences_[i].due = s.due;
    }
    std::erase_if(sequences_, [](RunningSequence& s) {
        if (s.handle && s.life->alive) return false;
        if (s.handle) s.handle.destroy();
        return true;
    });

    std::size_t m = calls_.size();
    for (std::size_t i = 0; i < m; ++i) {
        if (!calls_[i].fn || !calls_[i].life->alive || calls_[i].due > time_.time + kDueSlack) continue;
        // Taken out before it runs, so it runs once and may invoke itself again under the same
        // name; the new entry lies beyond `m` and waits for a later frame. A moved-from function
        // has no certain state, hence the explicit null.
        auto fn = std::move(calls_[i].fn);
        calls_[i].fn = nullptr;
        Component* owner = calls_[i].owner;
        guarded(owner, calls_[i].op.c_str(), fn);
    }
    std::erase_if(calls_, [](DelayedCall& c) { return !c.fn || !c.life->alive; });
}

// ---- the frame -----------------------------------------------------------------------------

void Engine::eachLive(Scene& s, const std::function<void(Component&)>& fn) {
    // Components added during the pass join from the next pass.
    std::size_t n = s.components_.size();
    // By index, because a hook may add components and make the list grow.
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = s.components_[i];
        if (c && c->alive()) fn(*c);
    }
}

void Engine::forEachComponent(const std::function<void(Component&)>& fn) {
    eachLive(*active_, fn);
    eachLive(*persistent_, fn);
}

void Engine::runStarts() {
    // Again until none is pending, so objects made in a start step start this same frame.
    for (int round = 0; round < 100; ++round) {
        bool ran = false;
        for (Scene* s : {active_.get(), persistent_.get()}) {
            std::vector<Component*> pending;
            // Swapped out so that components added by a start step land in a fresh list and not in
            // the one being walked.
            pending.swap(s->pendingStart_);
            std::vector<Component*> keep;
            std::vector<Life> lives;
            // Tokens are taken before the first start step, since a step may destroy components
            // further down the list; after that only the token can tell whether a pointer is still
            // good.
            for (Component* c : pending)
                lives.push_back(c ? c->life() : Life{});
            for (std::size_t i = 0; i < pending.size(); ++i) {
                Component* c = pending[i];
                if (!c || !lives[i]->alive || c->started_) continue;
                if (!c->isActiveAndEnabled()) {
                    keep.push_back(c); // starts when it first becomes active and enabled
                    continue;
                }
                // Set before the hook, so a start step that throws is not tried again.
                c->started_ = true;
                ran = true;
                guarded(c, "onStart", [&] { c->onStart(); });
            }
            s->pendingStart_.insert(s->pendingStart_.end(), keep.begin(), keep.end());
        }
        if (!ran) return;
    }
}

// Turns uneven frames into fixed steps and carries the rest over. With steps of 0.02 s, a frame of
// 0.05 s runs two and leaves 0.01; the next such frame has 0.06 and runs three.
void Engine::runPhysics() {
    physicsAccumulator_ += time_.deltaTime;
    int steps = 0;
    const double dt = time_.fixedDeltaTime;
    while (physicsAccumulator_ + kDueSlack >= dt && steps < time_.maxPhysicsStepsPerFrame) {
        physicsAccumulator_ -= dt;
        ++steps;
        forEachComponent([&](Component& c) {
            if (c.started_ && c.isActiveAndEnabled())
                guarded(&c, "onPhysicsStep", [&] { c.onPhysicsStep(); });
        });
        physics_->step(time_.fixedDeltaTime);
    }
    // At the limit the backlog is cut to one step at most, so a slow frame does not burden the
    // ones after it. With a limit of 5, a frame of 0.5 s leaves 0.4 after its steps, cut to 0.02.
    if (steps == time_.maxPhysicsStepsPerFrame) physicsAccumulator_ = std::min(physicsAccumulator_, dt);
}

void Engine::drainMainThread() {
    for (auto& fn : mainThread_.take())
        guarded(nullptr, "main-thread event", fn);
}

// One frame, in order:
//   main-thread queue (ad events) -> onStart of every component not started yet (repeated until none
//   is pending) -> the physics steps due (each: onPhysicsStep, the Bullet step, trigger enter/exit)
//   -> onFrame -> timed sequences and delayed calls that are due -> onLateFrame (camera follow)
//   -> render (onBeforeRender) -> GUI (onGui) -> end of frame: pending destroys, then a pending
//   scene load.
// No component sees a physics step or a trigger before its own start step has run.
void Engine::frame(float unscaledDt) {
    using Clock = std::chrono::steady_clock;
    const auto frameStart = Clock::now();
    time_.unscaledDeltaTime = unscaledDt;
    // A time scale of 0 halts game time, and with it physics steps and waits, while `onFrame` and
    // the unscaled clock go on.
    time_.deltaTime = unscaledDt * time_.timeScale;
    time_.unscaledTime += unscaledDt;
    time_.time += time_.deltaTime;
    ++time_.frameCount;

    // Ticked in real time and before the queue is drained, so events it posts there can be handled
    // in this same frame.
    ads_->tick(unscaledDt);
    drainMainThread();
    runStarts();
    const auto physicsStart = Clock::now();
    runPhysics();
    frameCost_.physicsSeconds += std::chrono::duration<double>(Clock::now() - physicsStart).count();
    forEachComponent([&](Component& c) {
        if (c.started_ && c.isActiveAndEnabled()) guarded(&c, "onFrame", [&] { c.onFrame(); });
    });
    runSequencesAndCalls();
    forEachComponent([&](Component& c) {
        if (c.started_ && c.isActiveAndEnabled()) guarded(&c, "onLateFrame", [&] { c.onLateFrame(); });
    });
    if (presenter_) presenter_->present(*this);
    gui_->beginFrame();
    forEachComponent([&](Component& c) {
        if (c.started_ && c.isActiveAndEnabled()) guarded(&c, "onGui", [&] { c.onGui(*gui_); });
    });

    // Pending destroys are finished before a scene switch, while their scene still exists.
    active_->flushEndOfFrame();
    persistent_->flushEndOfFrame();
    if (pendingLoad_) {
        // A load asked for with 3 frames goes 3, 2, 1, 0 at the ends of three frames and switches
        // at the end of the fourth.
        if (pendingLoad_->framesLeft <= 0)
            switchScene(pendingLoad_->index);
        else
            --pendingLoad_->framesLeft;
    }
    frameCost_.totalSeconds += std::chrono::duration<double>(Clock::now() - frameStart).count();
    ++frameCost_.frames;
}

void Engine::runFrames(int count, float unscaledDt) {
    // A quit request is looked at between frames, so the frame that makes it still completes.
    for (int i = 0; i < count && !app_.quitRequested(); ++i)
        frame(unscaledDt);
}

void Engine::runGameSeconds(double gameSeconds, float unscaledDt, long maxFrames) {
    double end = time_.time + gameSeconds;
    // The frame limit is needed because game time may stand still at time scale 0. The slack makes
    // 1 s at 0.02 s take 50 frames, not 51, when rounding leaves the clock just short.
    for (long i = 0; i < maxFrames && time_.time + kDueSlack < end && !app_.quitRequested(); ++i)
        frame(unscaledDt);
}

} // namespace eng
