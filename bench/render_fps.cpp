// Frames per second of a driving scene in a 1280x720 window, with the mirror on and off and at each
// graphics quality. Needs a display (run under Xvfb with Mesa llvmpipe for the reference figures):
//   xvfb-run -s "-screen 0 1280x720x24" build/render_fps [frames] [--screenshot PATH]
// The scene is level 1 of "GamePlay" as the player starts it; its lakes are mirrors, and only the
// lakes in view render reflections.
#include "content/Scenes.h"
#include "menus/LockingManagementMountain.h"
#include "platform/engine/Engine.h"
#include "platform/engine/desktop/DesktopHost.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/desktop/GlRenderer.h"
#include "platform/window/desktop/GraphicsQuality.h"
#include "rendering/MirrorReflection.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <epoxy/gl.h>
#include <string>

using namespace eng;

namespace {

struct Figures {
    double fps;
    double msPerFrame;
    int cameras;
    int draws;
};

Figures measure(desktop::DesktopHost& host, int frames) {
    for (int i = 0; i < 30; ++i)
        host.step(1.0f / 60.0f); // warm: uploads, shader builds, first reflection
    glFinish();
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        host.step(1.0f / 60.0f);
    glFinish();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const auto& stats = host.renderer().lastFrame();
    return {frames / seconds, 1000.0 * seconds / frames, stats.cameras, stats.draws};
}

} // namespace

int main(int argc, char** argv) {
    int frames = 300;
    std::string screenshot;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--screenshot" && i + 1 < argc)
            screenshot = argv[++i];
        else
            frames = std::max(1, std::atoi(argv[i]));
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "render_fps needs a display: run it under xvfb-run\n");
        return 2;
    }

    Engine engine;
    content::registerGame(engine);
    desktop::HostOptions options;
    options.window.vsync = false;
    options.suspendWhenUnfocused = false;
    desktop::DesktopHost host(engine, options);
    if (!host.ok()) {
        std::fprintf(stderr, "no window: %s\n",
                     engine.log().lines().empty() ? "" : engine.log().lines().back().c_str());
        return 1;
    }
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));

    LockingManagementMountain::LevelNumberM = 1;
    engine.loadSceneNow(content::GamePlayScene);
    host.step(1.0f / 60.0f);
    int mirrors = int(engine.findObjectsOfType<MirrorReflection>().size());
    bool vehicle = engine.findWithTag("Player") != nullptr;
    std::string sceneName =
        "GamePlay, level 1, " + std::to_string(mirrors) + " mirrors" + (vehicle ? "" : ", no vehicle yet");

    std::printf("render_fps: %s, 1280x720, %s, %d frames per figure\n", sceneName.c_str(),
                renderer ? renderer : "?", frames);
    struct Config {
        const char* name;
        int quality;
        bool mirrors;
    };
    const Config configs[] = {
        {"mirror on  (High)", 0, true},
        {"mirror off (High)", 0, false},
        {"Medium (0.75 scale)", 1, true},
        {"Low (0.5 scale, no mirror)", 2, false},
    };
    for (const Config& c : configs) {
        desktop::applyGraphicsQuality(engine.renderSettings(), c.quality, engine.log());
        engine.renderSettings().mirrors = c.mirrors;
        Figures f = measure(host, frames);
        std::printf("  %-28s %7.1f fps  %7.2f ms/frame  (%d camera renders, %d draws)\n", c.name, f.fps,
                    f.msPerFrame, f.cameras, f.draws);
        if (!screenshot.empty() && c.quality == 0 && c.mirrors) {
            host.step(1.0f / 60.0f, true);
            if (!host.saveCapture(screenshot))
                std::fprintf(stderr, "could not write %s\n", screenshot.c_str());
        }
    }
    return 0;
}
