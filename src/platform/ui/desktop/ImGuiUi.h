#pragma once
#include "platform/ui/Gui.h"
#include "platform/ui/Ui.h"
#include "platform/ui/desktop/TouchControls.h"
#include <cstdint>
#include <string>

#include <SDL.h>
#include <chrono>
#include <imgui.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace eng {
class Runtime;
class Log;
struct Time;
} // namespace eng

namespace eng::desktop {

// Draws the scene's UI objects with Dear ImGui where their UiRects lay them out on the window, the
// debug overlay's immediate buttons, the on-screen driving controls and a shown ad on top of all.
// A touch goes to the topmost thing under it; a button fires when the touch ends over the button it
// began on, and its operation runs at the start of the next frame.
class ImGuiUi {
  public:
    // `clock` is the game's: timed lines such as the flash count its unscaled seconds, so a slow frame
    // (a loaded machine, a long load) cannot eat one before it is seen.
    ImGuiUi(SDL_Window* window, SDL_GLContext context, Log& log, const Time& clock);
    ~ImGuiUi();
    ImGuiUi(const ImGuiUi&) = delete;
    ImGuiUi& operator=(const ImGuiUi&) = delete;

    void handleEvent(const SDL_Event& e);
    // The UI pass of the frame: opens the ImGui frame and draws the scene's elements. The immediate
    // buttons of the frame before lie above them for the pointer.
    void beginFrame(Runtime& runtime, const std::vector<Gui::Drawn>& lastButtons);
    // The end of the frame: driving controls, a shown ad, then everything onto the screen.
    void endFrame(Runtime& runtime);
    // An immediate-mode button (rect on the 1280x720 reference screen); true on the frame it is clicked.
    bool guiButton(const GuiRect& rect, const std::string& label);

    // A notice for the player (about the saves) shown on top until dismissed; a new `serial` shows it
    // again. An empty text hides it.
    void showNotice(const std::string& text, std::uint64_t serial);
    // A line near the top that goes by itself after `seconds` of the game's unscaled time (the new
    // graphics quality); what shows now, empty once it has gone.
    void flash(const std::string& text, double seconds);
    const std::string& flashText();

    // Reads touches; call after the input of the frame is in, before the engine's frame.
    void updateTouchControls(Runtime& runtime, bool wanted = true);
    const TouchControls& touchControls() const { return touch_; }

    // Reference pixels to window pixels.
    float scale() const { return scale_; }
    ImVec2 screen() const { return screen_; }
    // Where a UiRect lands on the current window, top-left and bottom-right corners.
    static void place(const UiRect& r, ImVec2 screen, ImVec2& min, ImVec2& max);
    // Where the flash shows: the top left under the coins, off the HUD's clocks and the pause's box.
    static UiRect flashRect() { return {{0.0f, 0.0f}, {220.0f, 105.0f}, {400.0f, 50.0f}}; }

  private:
    void drawNotice();
    void drawFlash(ImDrawList* dl);
    std::string flash_;
    double flashUntil_ = 0;
    std::string notice_;
    std::uint64_t noticeSerial_ = 0;
    std::uint64_t dismissedSerial_ = 0;

    enum class TargetKind { None, Button, Slider, TextField, GuiButton, AdClose, Blocked };
    struct Target {
        TargetKind kind = TargetKind::None;
        int id = 0;        // instance id of a button or slider
        std::string label; // of an immediate button
        bool operator==(const Target& o) const { return kind == o.kind && id == o.id && label == o.label; }
    };
    struct Item {
        UiElement* element;
        ImVec2 min, max;
    };

    void collect(Runtime& runtime, std::vector<Item>& out);
    Target hitTest(Runtime& runtime, const std::vector<Item>& items, ImVec2 p);
    void handlePointer(Runtime& runtime, const std::vector<Item>& items);
    void drawItem(Runtime& runtime, const Item& it, ImDrawList* dl);
    void drawText(ImDrawList* dl, const std::string& text, float px, ImVec2 min, ImVec2 max, TextAlign align,
                  ImU32 color, bool shadow);
    void drawAd(Runtime& runtime, ImDrawList* dl);
    void openFrame();
    ImFont* fontFor(float px) const;

    Log& log_;
    const Time& clock_;
    bool ready_ = false;
    bool frameOpen_ = false;
    std::vector<std::pair<float, ImFont*>> fonts_; // by pixel size
    ImVec2 screen_{1280, 720};
    float scale_ = 1.0f;
    TouchControls touch_;
    std::map<int, Target> pressed_; // by touch id: what each finger went down on
    std::string clickedGui_;        // the immediate button clicked this frame
    bool adClosePressed_ = false;
    std::string typed_; // keys for the focused text field since the last frame
    int hoveredId_ = 0;
    const std::vector<Gui::Drawn>* lastButtons_ = nullptr; // during beginFrame
};

// The Gui the engine calls in onUi, drawing through ImGuiUi.
class DesktopGui : public Gui {
  public:
    DesktopGui(ImGuiUi& ui, Runtime& runtime) : ui_(ui), runtime_(runtime) {}
    void beginFrame() override;
    void endFrame() override;
    bool button(const GuiRect& rect, const std::string& label) override;

  private:
    ImGuiUi& ui_;
    Runtime& runtime_;
};

} // namespace eng::desktop
