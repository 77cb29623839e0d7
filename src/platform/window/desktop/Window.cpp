#include "platform/window/desktop/Window.h"
#include "platform/core/Log.h"

#include <epoxy/gl.h>

namespace eng::desktop {

Window::~Window() {
    // The context goes first, while the window it was made for still exists.
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
}

bool Window::open(const WindowOptions& o, Log& log) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= o.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width,
                               o.height, flags);
    if (!window_) {
        log.warn(std::string("Window could not be opened: ") + SDL_GetError());
        return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        log.warn(std::string("OpenGL 3.3 core context could not be made: ") + SDL_GetError());
        return false;
    }
    SDL_GL_MakeCurrent(window_, context_);
    if (epoxy_gl_version() < 33) {
        log.warn("OpenGL 3.3 is needed; this context offers " + std::to_string(epoxy_gl_version() / 10) +
                 "." + std::to_string(epoxy_gl_version() % 10));
        return false;
    }
    // Adaptive sync first, then plain vsync; without either the loop still runs, just faster.
    setVsync(o.vsync);
    if (o.fullscreen) setFullscreen(true);
    return true;
}

// In pixels, which on a high-DPI display can exceed the window size from `size`: 1280 wide may be
// 2560 here.
void Window::drawableSize(int& w, int& h) const {
    SDL_GL_GetDrawableSize(window_, &w, &h);
}
void Window::size(int& w, int& h) const {
    SDL_GetWindowSize(window_, &w, &h);
}

void Window::setFullscreen(bool on) {
    if (!window_) return;
    // SDL returns 0 on success, so a refused switch leaves `fullscreen_` at its old value.
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) fullscreen_ = on;
}

void Window::setSize(int w, int h) {
    if (!window_) return;
    SDL_DisplayMode desktop{};
    if ((w <= 0 || h <= 0) && SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(window_), &desktop) == 0) {
        w = desktop.w;
        h = desktop.h;
    }
    if (w <= 0 || h <= 0) return;
    SDL_SetWindowSize(window_, w, h);
    SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

void Window::setVsync(bool on) {
    if (!window_) return;
    // Adaptive vsync where the driver has it: a late frame is shown at once instead of a whole
    // refresh later.
    if (on && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    if (!on) SDL_GL_SetSwapInterval(0);
}

void Window::swap() {
    SDL_GL_SwapWindow(window_);
}

void Window::handleEvent(const SDL_Event& e) {
    // Events of other windows are ignored.
    if (e.type != SDL_WINDOWEVENT || e.window.windowID != SDL_GetWindowID(window_)) return;
    switch (e.window.event) {
    case SDL_WINDOWEVENT_FOCUS_LOST:
        focused_ = false;
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        focused_ = true;
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        minimized_ = true;
        break;
    case SDL_WINDOWEVENT_RESTORED:
    // A minimised window can come back straight to maximised, so this clears the flag as well.
    case SDL_WINDOWEVENT_MAXIMIZED:
        minimized_ = false;
        break;
    default:
        break;
    }
}

} // namespace eng::desktop
