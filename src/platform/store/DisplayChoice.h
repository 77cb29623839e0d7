#pragma once
#include <string>

namespace eng {

class Log;
class PrefsStore;

// The player's display: kept in the store, read at start, and applied at once by the front end that
// has a window (headless, a change is only kept).
struct DisplayChoice {
    static constexpr const char* kFullscreenKey = "DisplayFullscreen";   // int 1 = fullscreen
    static constexpr const char* kWidthKey = "DisplayWidth";             // int, window width; 0 = desktop
    static constexpr const char* kHeightKey = "DisplayHeight";           // int, window height
    static constexpr const char* kVsyncKey = "DisplayVsync";             // int 1 = on (absent = on)
    static constexpr const char* kFrameCapKey = "DisplayFrameCap";       // int frames a second, 0 = none
    static constexpr const char* kRenderScaleKey = "DisplayRenderScale"; // float, times the quality's

    bool fullscreen = false;
    // The window's size; 0 x 0 is the desktop's resolution (a fullscreen window always has it).
    int width = 1280;
    int height = 720;
    bool vsync = true;
    int frameCap = 0;
    float renderScale = 1.0f;

    // What the store holds; a value out of range is logged and read as its default.
    static DisplayChoice load(const PrefsStore& prefs, Log* log = nullptr);
    void save(PrefsStore& prefs) const; // stored and saved

    // The choices the settings offer, each in turn.
    static constexpr int kSizes[][2] = {{1280, 720}, {1600, 900}, {1920, 1080}, {0, 0}};
    static constexpr int kFrameCaps[] = {0, 30, 60, 120, 144};
    static constexpr float kRenderScales[] = {1.0f, 0.9f, 0.75f, 0.5f};
    void nextSize();
    void nextFrameCap();
    void nextRenderScale();

    std::string sizeName() const;        // "1280 x 720", "Desktop"
    std::string frameCapName() const;    // "Off", "60"
    std::string renderScaleName() const; // "100%"

    bool operator==(const DisplayChoice&) const = default;
};

// The front end's side: puts a choice on the window at once.
class DisplayControl {
  public:
    virtual ~DisplayControl() = default;
    virtual void applyDisplay(const DisplayChoice& choice) = 0;
};

} // namespace eng
