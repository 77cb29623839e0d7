#pragma once
#include "platform/adnet/AdNetworks.h"
#include "platform/audio/AudioMix.h"
#include "platform/core/Runtime.h"
#include "platform/engine/Application.h"
#include "platform/input/Input.h"
#include "platform/render/Renderer.h"
#include "platform/store/GraphicsQualityChoice.h"
#include "platform/store/PrefsStore.h"
#include "platform/ui/Gui.h"
#include "platform/ui/UiNavigator.h"

#include <memory>

namespace eng {

class PhysicsWorld;

struct EngineConfig {
    bool headless = true;
    std::unique_ptr<PrefsStore> prefs; // memory only when not given
    int backgroundLoadFrames = 2;      // frames a background load takes before it replaces the scene
    adnet::AdSimulatorSettings ads;    // how the simulated ad networks behave
    bool echoLog = false;
};

// The engine: the runtime below (scenes, time, sequences) and every service above it, the store,
// input, UI, ads, physics and the renderer's seams. It writes the frame. One per process in the
// game; tests make a fresh one each.
class Engine : public Runtime {
  public:
    explicit Engine(EngineConfig config = {});
    ~Engine() override;

    PrefsStore& prefs() { return *prefs_; }
    Input& input() { return input_; }
    AudioMix& audioMix() { return audioMix_; }
    GraphicsQualityChoice& graphicsQuality() { return graphicsQuality_; }
    Gui& gui() { return *gui_; }
    UiNavigator& navigator() { return navigator_; }
    void setGui(std::unique_ptr<Gui> gui);
    Application& app() { return app_; }
    Resources& resources() { return resources_; }
    PhysicsWorld& physics() { return *physics_; }
    adnet::AdNetworks& ads() { return *ads_; }
    void setPresenter(Presenter* p) { services().provide<Presenter>(p); }
    Renderer* renderer() { return services().find<Renderer>(); }
    void setRenderer(Renderer* r) { services().provide<Renderer>(r); }
    RenderSettings& renderSettings() { return renderSettings_; }
    bool headless() const { return headless_; }

    // One frame of `unscaledDt` real seconds.
    void frame(float unscaledDt);
    // A full-screen ad takes the screen from the game, as a focus loss does: while one is shown and
    // the game asks for it, a frame runs only the ads, their events, the keys that close them and
    // the picture, and no time of the game (scaled or not) passes. Never while recorded frames are
    // played back: those already leave out what an ad held.
    bool adsHoldTheGame = false;
    bool playingRecordedFrames = false;
    bool heldByAd() const { return heldByAd_; } // the last frame was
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

    // Game time owed to the next physics step (0 up to one step). A recorded run starts from the
    // phase it was recorded at, so its frames take their physics steps where they took them then.
    double physicsPhase() const { return physicsAccumulator_; }
    void setPhysicsPhase(double seconds) { physicsAccumulator_ = seconds; }

    // Runs every onQuit, then writes the store out.
    void shutdown();

  private:
    void runPhysics();
    void runUi();
    void sceneUnloaded() override;

    std::unique_ptr<PrefsStore> prefs_;
    GraphicsQualityChoice graphicsQuality_{*prefs_};
    Input input_;
    AudioMix audioMix_;
    std::unique_ptr<Gui> gui_;
    UiNavigator navigator_;
    Application app_;
    Resources resources_;
    std::unique_ptr<adnet::AdNetworks> ads_;
    std::unique_ptr<PhysicsWorld> physics_;
    RenderSettings renderSettings_;
    bool headless_;
    double physicsAccumulator_ = 0.0;
    bool shutDown_ = false;
    bool heldByAd_ = false;
    FrameCost frameCost_;
};

} // namespace eng
