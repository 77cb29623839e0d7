#pragma once
#include "platform/store/DisplayChoice.h"
#include "platform/window/desktop/Window.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace eng {
class Engine;
}

namespace eng::desktop {

class GlRenderer;
class ImGuiUi;
class DesktopInput;
class SdlAudio;

struct HostOptions {
    WindowOptions window;
    bool suspendWhenUnfocused = true;
    // Gamepad mapping files (SDL's text form) added, in order, to the database SDL carries.
    std::vector<std::filesystem::path> controllerMappings;
    // The player's display, over `window`'s fullscreen, size and vsync.
    std::optional<DisplayChoice> display;
};

// The desktop front end around an engine: the window, the GL renderer, the ImGui UI, input and
// sound, all plugged into the engine's seams. The frame loop is the engine's own (the UI frame too);
// `step` adds the window's events before it and the mixer and the swap after it.
class DesktopHost : public DisplayControl {
  public:
    DesktopHost(Engine& engine, const HostOptions& options);
    ~DesktopHost() override; // gives the engine back its headless seams
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    // False (logged) when the window or OpenGL could not be had.
    bool ok() const { return ok_; }

    // Events, then one engine frame of `dt` real seconds, sound and the swap. While the window is
    // unfocused or minimised nothing of the game runs and the sound is paused; returns false then.
    bool step(float dt, bool capture = false);
    // Steps with the real clock until the game quits, or until `maxFrames` frames / `maxGameSeconds`,
    // or until `until` (asked before each frame) says so.
    void run(long maxFrames = -1, double maxGameSeconds = -1, const std::function<bool()>& until = {});

    // The last captured frame: RGBA, top row first, window pixels.
    const std::vector<unsigned char>& capture() const { return capture_; }
    int captureWidth() const { return captureW_; }
    int captureHeight() const { return captureH_; }
    bool saveCapture(const std::string& path) const;

    Engine& engine() { return engine_; }
    Window& window() { return *window_; }
    GlRenderer& renderer() { return *renderer_; }
    // The player's display choice, on the window at once: fullscreen or a window of its size, vsync,
    // the frame cap and the render scale. The settings reach it as the runtime's DisplayControl.
    void applyDisplay(const DisplayChoice& choice) override;
    int frameCap() const { return frameCap_; }

    ImGuiUi& ui() { return *ui_; }
    SdlAudio& audio() { return *audio_; }
    DesktopInput& input() { return *input_; }

    // How fast the player's vehicle goes (m/s), for the steering that gets gentler with speed; by
    // default the scene's VehicleController.
    std::function<float(Engine&)> vehicleSpeed;
    // What a step runs in place of the engine's frame of `dt` real seconds, when set: a replay plays
    // its own recorded frames.
    std::function<void(float dt)> runFrame;

  private:
    void pumpEvents();
    void pauseForLostPad();
    void graphicsQualityChanged(int quality);

    Engine& engine_;
    HostOptions options_;
    bool ok_ = false;
    bool sdlStarted_ = false;
    bool suspended_ = false;
    std::unique_ptr<Window> window_;
    std::unique_ptr<GlRenderer> renderer_;
    std::unique_ptr<ImGuiUi> ui_;
    std::unique_ptr<DesktopInput> input_;
    std::unique_ptr<SdlAudio> audio_;
    std::vector<unsigned char> capture_;
    int captureW_ = 0, captureH_ = 0;
    int frameCap_ = 0;
};

// Writes RGBA pixels (top row first) as a PNG file; false (and nothing left behind) on failure.
bool writePng(const std::string& path, const std::vector<unsigned char>& rgba, int width, int height);

} // namespace eng::desktop
