#include "platform/engine/Engine.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/store/PrefsStore.h"

#include <algorithm>
#include <chrono>

namespace eng {

namespace {
// Waits that end within this of the clock count as due, so 50 steps of 0.02 s make one second.
constexpr double kDueSlack = 1e-6;
} // namespace

Engine::Engine(EngineConfig config)
    : Runtime(config.backgroundLoadFrames),
      prefs_(config.prefs ? std::move(config.prefs) : PrefsStore::inMemory()), gui_(std::make_unique<Gui>()),
      app_(config.headless), headless_(config.headless) {
    log().setEcho(config.echoLog);
    ads_ = std::make_unique<adnet::AdNetworks>(mainThread(), config.ads, &log());
    physics_ = std::make_unique<PhysicsWorld>(*this);
    input_.setBindings(ControlBindings::load(*prefs_, &log())); // the player's keys from the start
    Services& s = services();
    s.provide<Engine>(this);
    s.provide<PrefsStore>(prefs_.get());
    s.provide<Input>(&input_);
    s.provide<AudioMix>(&audioMix_);
    s.provide<Gui>(gui_.get());
    s.provide<UiNavigator>(&navigator_);
    s.provide<Application>(&app_);
    s.provide<adnet::AdNetworks>(ads_.get());
    s.provide<PhysicsWorld>(physics_.get());
    s.provide<RenderSettings>(&renderSettings_);
}

Engine::~Engine() {
    shutdown();
    // The objects go while the physics world and the other services they call still exist.
    unloadAll();
}

void Engine::setGui(std::unique_ptr<Gui> gui) {
    gui_ = std::move(gui);
    services().provide<Gui>(gui_.get());
}

void Engine::shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    forEachComponent([&](Component& c) { guarded(&c, "onQuit", [&] { c.onQuit(); }); });
    prefs_->close();
}

void Engine::sceneUnloaded() {
    physics_->sceneUnloaded();
}

void Engine::runPhysics() {
    Time& t = time();
    physicsAccumulator_ += t.deltaTime;
    int steps = 0;
    const double dt = t.fixedDeltaTime;
    while (physicsAccumulator_ + kDueSlack >= dt && steps < t.maxPhysicsStepsPerFrame) {
        physicsAccumulator_ -= dt;
        ++steps;
        runPass(Hook::PhysicsStep, "onPhysicsStep", [](Component& c) { c.onPhysicsStep(); });
        physics_->step(t.fixedDeltaTime);
    }
    if (steps == t.maxPhysicsStepsPerFrame) physicsAccumulator_ = std::min(physicsAccumulator_, dt);
}

// The UI frame, all of it here: the front end opens its frame (drawing the scene's UI elements and
// reading the pointer), the components draw their immediate buttons, and the front end puts it all
// on the screen over the rendered cameras.
void Engine::runUi() {
    Gui& gui = *gui_;
    gui.beginFrame();
    runPass(Hook::Gui, "onUi", [&gui](Component& c) { c.onUi(gui); });
    gui.endFrame();
}

// One frame, in order:
//   main-thread queue (ad events, the pointer's presses) -> onStart of every component not started yet
//   (repeated until none is pending) -> the keys' presses on the UI -> the physics steps due (each:
//   onPhysicsStep, the Bullet step, trigger enter/exit)
//   -> onFrame -> timed sequences and delayed calls that are due -> onLateFrame (camera follow)
//   -> render (onBeforeRender) -> UI (onUi) -> end of frame: pending destroys, then a pending
//   scene load.
// No component sees a physics step or a trigger before its own start step has run.
void Engine::frame(float unscaledDt) {
    using Clock = std::chrono::steady_clock;
    const auto frameStart = Clock::now();
    heldByAd_ = adsHoldTheGame && !playingRecordedFrames && ads_->shownAd().has_value();
    if (heldByAd_) {
        ads_->tick(unscaledDt);
        drainMainThread();
        navigator_.update(*this, input_);
        if (Presenter* p = services().find<Presenter>()) p->present(*this);
        runUi();
        return;
    }
    advanceClock(unscaledDt);

    ads_->tick(unscaledDt);
    drainMainThread();
    runStarts();
    navigator_.update(*this, input_);
    const auto physicsStart = Clock::now();
    runPhysics();
    frameCost_.physicsSeconds += std::chrono::duration<double>(Clock::now() - physicsStart).count();
    runPass(Hook::Frame, "onFrame", [](Component& c) { c.onFrame(); });
    runSequencesAndCalls();
    runPass(Hook::LateFrame, "onLateFrame", [](Component& c) { c.onLateFrame(); });
    if (Presenter* p = services().find<Presenter>()) p->present(*this);
    runUi();
    endFrame();
    frameCost_.totalSeconds += std::chrono::duration<double>(Clock::now() - frameStart).count();
    ++frameCost_.frames;
}

void Engine::runFrames(int count, float unscaledDt) {
    for (int i = 0; i < count && !app_.quitRequested(); ++i)
        frame(unscaledDt);
}

void Engine::runGameSeconds(double gameSeconds, float unscaledDt, long maxFrames) {
    double end = time().time + gameSeconds;
    for (long i = 0; i < maxFrames && time().time + kDueSlack < end && !app_.quitRequested(); ++i)
        frame(unscaledDt);
}

} // namespace eng
