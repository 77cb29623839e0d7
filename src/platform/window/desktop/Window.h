#pragma once
#include <SDL.h>
#include <string>

namespace eng {
class Log;
}

namespace eng::desktop {

struct WindowOptions {
    std::string title = "Off-Road Trails";
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
    bool hidden = false; // tests and benchmarks need no visible window
};

// The SDL window with its OpenGL 3.3 core context. Open after SDL_Init(SDL_INIT_VIDEO).
class Window {
  public:
    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // False (logged) when the window or a 3.3 core context cannot be made.
    bool open(const WindowOptions& options, Log& log);

    SDL_Window* sdl() const { return window_; }
    SDL_GLContext context() const { return context_; }
    void drawableSize(int& w, int& h) const;
    void size(int& w, int& h) const;

    void setFullscreen(bool on);
    bool fullscreen() const { return fullscreen_; }
    // The windowed size; 0 x 0 fills the desktop.
    void setSize(int w, int h);
    void setVsync(bool on);
    void swap();

    // Focus and minimising, from window events: the frame loop and audio stop while suspended.
    void handleEvent(const SDL_Event& e);
    bool suspended() const { return !focused_ || minimized_; }

  private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool fullscreen_ = false;
    bool focused_ = true; // a window manager may never send a first focus event
    bool minimized_ = false;
};

} // namespace eng::desktop
