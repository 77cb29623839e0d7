#pragma once
#include "platform/engine/Engine.h"
#include "platform/engine/desktop/DesktopHost.h"
#include "platform/render/desktop/GlRenderer.h"

#include <cstdlib>
#include <filesystem>
#include <glm/glm.hpp>
#include <gtest/gtest.h>
#include <memory>
#include <string>

// A real window on the display (Xvfb in the test script) around a fresh engine.
// A test run keeps its screenshots in the build folder, so running the tests leaves the tree as it
// was; OFFROAD_SCREENSHOTS=1 writes the README's copies in docs/screenshots/ instead.
inline std::string screenshotPath(const std::string& name) {
    const char* docs = std::getenv("OFFROAD_SCREENSHOTS");
    std::string dir = docs && *docs && std::string(docs) != "0"
                          ? std::string(OFFROAD_SOURCE_DIR) + "/docs/screenshots/"
                          : std::string(OFFROAD_BINARY_DIR) + "/screenshots/";
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    return dir + name;
}

// A window for a test: frames as fast as they come, unmapped so the X pointer and other tests'
// windows send it no events, and never suspended for want of focus, which no window manager hands
// out under Xvfb.
inline eng::desktop::HostOptions testHostOptions() {
    eng::desktop::HostOptions o;
    o.window.vsync = false;
    o.window.hidden = true;
    o.suspendWhenUnfocused = false;
    return o;
}

struct WindowWorld {
    eng::Engine engine;
    std::unique_ptr<eng::desktop::DesktopHost> host;

    static bool haveDisplay() { return std::getenv("DISPLAY") != nullptr; }

    WindowWorld() { host = std::make_unique<eng::desktop::DesktopHost>(engine, testHostOptions()); }

    // Runs `n` frames of 1/60 s and captures the last one.
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            host->step(1.0f / 60.0f, i == n - 1);
    }

    // Runs frames without drawing until a level's start lights have said go (none in a scene
    // without a level), then captures one.
    template <class Level> void framesToTheStart() {
        for (int i = 0; i < 600; ++i) {
            auto* level = engine.first<Level>();
            if (!level || level->clockStarted()) break;
            engine.frame(1.0f / 60.0f);
        }
        frames(1);
    }

    // Frames of 1/60 s with the window's events but nothing drawn, until `done` or `limit` frames.
    template <class Done> bool until(Done done, int limit = 900) {
        engine.setPresenter(nullptr);
        bool met = done();
        for (int i = 0; i < limit && !met; ++i) {
            host->step(1.0f / 60.0f);
            met = done();
        }
        engine.setPresenter(&host->renderer());
        return met;
    }
    bool live(const char* name) {
        eng::SceneObject* o = engine.findObject(name);
        return o && o->live();
    }

    // A key through SDL's queue, as the window gets it from the keyboard.
    void pushKey(SDL_Scancode code, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SDL_GetWindowID(host->window().sdl());
        e.key.keysym.scancode = code;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    }
    // Pressed for a frame, then let go for one.
    void tapKey(SDL_Scancode code) {
        pushKey(code, true);
        frames(1);
        pushKey(code, false);
        frames(1);
    }

    glm::ivec3 pixel(int x, int y) const {
        const auto& c = host->capture();
        std::size_t i = (std::size_t(y) * host->captureWidth() + x) * 4;
        return {c[i], c[i + 1], c[i + 2]};
    }
    // Pixels in [x0, x1) x [y0, y1) (window pixels, top-left origin) for which `pred` holds.
    template <class P> int count(int x0, int y0, int x1, int y1, P pred) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += pred(pixel(x, y)) ? 1 : 0;
        return n;
    }
    void save(const std::string& name) const {
        std::string path = screenshotPath(name);
        EXPECT_TRUE(host->saveCapture(path)) << path;
    }
};

inline bool near(glm::ivec3 a, glm::ivec3 b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

#define OFFROAD_NEED_DISPLAY()                                                                               \
    do {                                                                                                     \
        if (!WindowWorld::haveDisplay()) GTEST_SKIP() << "no display (the test script starts Xvfb)";         \
    } while (0)
