#include "platform/core/Runtime.h"

#include <algorithm>

namespace eng {

namespace {
// Waits that end within this of the clock count as due, so 50 steps of 0.02 s make one second.
constexpr double kDueSlack = 1e-6;
} // namespace

Runtime::Runtime(int backgroundLoadFrames) : backgroundLoadFrames_(backgroundLoadFrames) {
    active_ = std::make_unique<Scene>(*this, "", -1);
    active_->awake_ = true;
    persistent_ = std::make_unique<Scene>(*this, "KeptAcrossScenes", -1);
    persistent_->awake_ = true;
}

Runtime::~Runtime() {
    unloadAll();
}

void Runtime::unloadAll() {
    active_->unloadInto(nullptr);
    persistent_->unloadInto(nullptr);
    // Coroutine handles do not free themselves, so unfinished ones are destroyed by hand. Clearing
    // the list keeps a second call, from the destructor, from destroying them twice.
    for (auto& s : sequences_)
        if (s.handle) s.handle.destroy();
    sequences_.clear();
    calls_.clear();
}

// With no component the line blames "engine", and a component without an object shows '?'. A Door
// on object Gate that throws in onStart gives "Exception in Door on 'Gate' during onStart: " and
// the message.
void Runtime::reportException(Component* c, const char* hook, const char* what) {
    std::string line = "Exception in ";
    if (c)
        line += c->typeName() + " on '" + (c->object_ ? c->object().name : std::string("?")) + "'";
    else
        line += "engine";
    line += std::string(" during ") + hook + ": " + what;
    log_.error(line);
}

// ---- scenes --------------------------------------------------------------------------------

void Runtime::addScene(std::string name, SceneBuilder build) {
    buildOrder_.push_back({std::move(name), std::move(build)});
}

int Runtime::sceneIndex(std::string_view name) const {
    // With duplicate names the first one added wins; later ones can be reached by index only.
    for (std::size_t i = 0; i < buildOrder_.size(); ++i)
        if (buildOrder_[i].name == name) return int(i);
    return -1;
}

const std::string& Runtime::sceneName(int index) const {
    // An index outside the build order throws std::out_of_range.
    return buildOrder_.at(index).name;
}

bool Runtime::requestLoad(int index, int frames) {
    if (index < 0 || index >= sceneCount()) {
        log_.error("Scene load failed: build index " + std::to_string(index) + " is not in the build order");
        return false;
    }
    // One slot only: a newer request replaces a pending one, along with its remaining frames.
    pendingLoad_ = PendingLoad{index, frames};
    return true;
}

bool Runtime::loadScene(std::string_view name) {
    int i = sceneIndex(name);
    if (i < 0) {
        log_.error("Scene load failed: no scene named '" + std::string(name) + "' in the build order");
        return false;
    }
    return requestLoad(i, 0);
}
bool Runtime::loadScene(int buildIndex) {
    return requestLoad(buildIndex, 0);
}

bool Runtime::loadSceneWhileRunning(std::string_view name) {
    int i = sceneIndex(name);
    if (i < 0) {
        log_.error("Scene load failed: no scene named '" + std::string(name) + "' in the build order");
        return false;
    }
    return requestLoad(i, backgroundLoadFrames_);
}
bool Runtime::loadSceneWhileRunning(int buildIndex) {
    return requestLoad(buildIndex, backgroundLoadFrames_);
}

void Runtime::loadSceneNow(std::string_view name) {
    int i = sceneIndex(name);
    if (i < 0) {
        log_.error("Scene load failed: no scene named '" + std::string(name) + "' in the build order");
        return;
    }
    switchScene(i);
}

void Runtime::switchScene(int index) {
    // Cleared first, so a load requested while the new scene builds or wakes stays pending for a
    // later endFrame.
    pendingLoad_.reset();
    active_->unloadInto(persistent_.get());
    sceneUnloaded();
    // Sequences and calls of the old scene's components are gone with them.
    std::erase_if(sequences_, [](RunningSequence& s) {
        // Components that live on keep their sequences running across the switch.
        if (s.life->alive) return false;
        if (s.handle) s.handle.destroy();
        return true;
    });
    std::erase_if(calls_, [](DelayedCall& c) { return !c.life->alive; });
    active_ = std::make_unique<Scene>(*this, buildOrder_[index].name, index);
    ++sceneLoads_;
    log_.write("Scene loaded: " + active_->name());
    Scene& s = *active_;
    try {
        buildOrder_[index].build(s);
    } catch (const std::exception& e) {
        log_.error("Scene '" + s.name() + "' failed to build: " + e.what());
    }
    // Also reached after a logged build failure, so the objects made before the exception still
    // wake.
    s.wakeAll();
}

SceneObject* Runtime::findTagged(const std::string& tag) const {
    if (SceneObject* o = active_->findTagged(tag)) return o;
    return persistent_->findTagged(tag);
}

SceneObject* Runtime::findObject(const std::string& name) const {
    if (SceneObject* o = active_->findObject(name)) return o;
    return persistent_->findObject(name);
}

SceneObject* Runtime::instantiate(TemplateRef t, glm::vec3 position, glm::quat rotation) {
    if (!t) {
        log_.error("Copying a template failed: the template is missing");
        return nullptr;
    }
    Scene& s = *active_;
    std::vector<SceneObject*> created;
    s.batchCreated_ = &created;
    s.beginBatch();
    SceneObject* root = nullptr;
    try {
        root = &t->build(s);
        root->transform().setPositionAndRotation(position, rotation);
    } catch (const std::exception& e) {
        log_.error("Copying the template '" + t->name + "' failed: " + e.what());
    }
    s.batchCreated_ = nullptr;
    s.endBatch(created);
    return root && root->alive() ? root : nullptr;
}

// ---- sequences and delayed calls -------------------------------------------------------------

void Runtime::startSequence(Component& owner, TimedSequence seq) {
    TimedSequence::Handle h = seq.release();
    if (!h) return;
    if (!owner.alive() || !owner.object().live()) {
        h.destroy();
        return;
    }
    RunningSequence s{&owner, owner.life(), h, 0.0, false};
    resume(s);
    if (!s.handle) return;
    // Its first step may have ended its own object.
    if (!s.life->alive || !owner.object().live()) {
        s.handle.destroy();
        return;
    }
    sequences_.push_back(s);
}

// Runs one step: up to the next wait, or to the end.
void Runtime::resume(RunningSequence& s) {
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
        s.unscaled = p.unscaled;
        s.due = (p.unscaled ? time_.unscaledTime : time_.time) + p.waitSeconds;
    }
}

void Runtime::stopSequences(Component& owner) {
    for (auto& s : sequences_)
        if (s.owner == &owner && s.handle) {
            // The frame may be inside this very sequence (it deactivated its own object): let the
            // resume loop destroy it after the step returns.
            s.owner = nullptr;
            // A fresh dead token replaces the shared one, because clearing the shared flag would
            // mark the owner itself as destroyed. runSequencesAndCalls then skips the entry and
            // destroys its handle.
            s.life = std::make_shared<LifeToken>(LifeToken{false});
        }
}

int Runtime::runningSequences(const Component& owner) const {
    return int(std::count_if(sequences_.begin(), sequences_.end(), [&](const RunningSequence& s) {
        return s.owner == &owner && s.handle && s.life->alive;
    }));
}

void Runtime::callAfter(Component& owner, std::string op, float delay, std::function<void()> fn) {
    calls_.push_back({&owner, owner.life(), std::move(op), time_.time + delay, std::move(fn)});
}

void Runtime::cancelCall(const Component& owner, std::string_view op) {
    for (auto& c : calls_)
        if (c.owner == &owner && (op.empty() || c.op == op)) c.fn = nullptr;
}

bool Runtime::callPending(const Component& owner, std::string_view op) const {
    return std::any_of(calls_.begin(), calls_.end(), [&](const DelayedCall& c) {
        return c.owner == &owner && c.fn && c.op == op && c.life->alive;
    });
}

void Runtime::runSequencesAndCalls() {
    // Only what exists now: a sequence started by a step waits for a later frame.
    std::size_t n = sequences_.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!sequences_[i].handle || !sequences_[i].life->alive) continue;
        const double now = sequences_[i].unscaled ? time_.unscaledTime : time_.time;
        if (sequences_[i].due > now + kDueSlack) continue;
        RunningSequence s = sequences_[i];
        resume(s);
        // The vector may have grown during the step.
        sequences_[i].handle = s.handle;
        sequences_[i].due = s.due;
        sequences_[i].unscaled = s.unscaled;
    }
    std::erase_if(sequences_, [](RunningSequence& s) {
        if (s.handle && s.life->alive) return false;
        if (s.handle) s.handle.destroy();
        return true;
    });

    std::size_t m = calls_.size();
    for (std::size_t i = 0; i < m; ++i) {
        if (!calls_[i].fn || !calls_[i].life->alive || calls_[i].due > time_.time + kDueSlack) continue;
        auto fn = std::move(calls_[i].fn);
        calls_[i].fn = nullptr;
        Component* owner = calls_[i].owner;
        guarded(owner, calls_[i].op.c_str(), fn);
    }
    std::erase_if(calls_, [](DelayedCall& c) { return !c.fn || !c.life->alive; });
}

// ---- the frame -----------------------------------------------------------------------------

void Runtime::eachLive(Scene& s, const std::function<void(Component&)>& fn) {
    // Components added during the pass join from the next pass.
    std::size_t n = s.components_.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Fetched by index each time, because fn may add components and move the vector's storage.
        Component* c = s.components_[i];
        if (c && c->alive()) fn(*c);
    }
}

void Runtime::forEachComponent(const std::function<void(Component&)>& fn) {
    eachLive(*active_, fn);
    eachLive(*persistent_, fn);
}

void Runtime::runStarts() {
    // Again until none is pending, so objects made in a start step start this same frame.
    for (int round = 0; round < 100; ++round) {
        bool ran = false;
        for (Scene* s : {active_.get(), persistent_.get()}) {
            // Most frames nothing new is waiting and nothing woke: the ones left waiting stay so.
            if (s->pendingStart_.size() == s->startsLeftWaiting_ && s->liveChanges_ == s->startsLookedAt_)
                continue;
            const std::uint64_t looked = s->liveChanges_;
            std::vector<Component*> pending;
            pending.swap(s->pendingStart_);
            std::vector<Component*> keep;
            std::vector<Life> lives;
            for (Component* c : pending)
                lives.push_back(c ? c->life() : Life{});
            for (std::size_t i = 0; i < pending.size(); ++i) {
                Component* c = pending[i];
                if (!c || !lives[i]->alive || c->started_) continue;
                if (!c->liveAndEnabled()) {
                    keep.push_back(c); // starts when it first becomes active and enabled
                    continue;
                }
                c->started_ = true;
                ran = true;
                guarded(c, "onStart", [&] { c->onStart(); });
            }
            s->pendingStart_.insert(s->pendingStart_.end(), keep.begin(), keep.end());
            // Anything added or woken during the pass is looked at again.
            s->startsLeftWaiting_ = keep.size();
            s->startsLookedAt_ = looked;
        }
        if (!ran) return;
    }
}

void Runtime::advanceClock(float unscaledDt) {
    time_.unscaledDeltaTime = unscaledDt;
    // With a scale of 0.5, a real step of 0.02 moves game time by 0.01 and unscaled time by 0.02.
    time_.deltaTime = unscaledDt * time_.timeScale;
    time_.unscaledTime += unscaledDt;
    time_.time += time_.deltaTime;
    ++time_.frameCount;
}

void Runtime::drainMainThread() {
    // The list is taken under the queue's lock but run outside it, so work posted by these
    // functions waits for the next drain.
    for (auto& fn : mainThread_.take())
        guarded(nullptr, "main-thread event", fn);
}

void Runtime::endFrame() {
    active_->flushEndOfFrame();
    persistent_->flushEndOfFrame();
    if (pendingLoad_) {
        // With framesLeft at 2, two calls count down to 0 and the third switches; an immediate
        // load starts at 0 and switches on the first.
        if (pendingLoad_->framesLeft <= 0)
            switchScene(pendingLoad_->index);
        else
            --pendingLoad_->framesLeft;
    }
}

} // namespace eng
