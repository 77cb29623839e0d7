// Frames per second of a driving scene in a 1280x720 window at each graphics quality, and the time
// each pass takes in milliseconds (measured by drawing the same frame without that pass). Needs a display
// (run under Xvfb with Mesa llvmpipe for the reference figures):
//   xvfb-run -s "-screen 0 1280x720x24" build/render_fps [frames] [--quick] [--only High|Medium|Low] [--level
//   N] [--groups] [--cpu] [--screenshot PATH]
// "cpu" is the processor time of every thread (the rasteriser's too) per frame: on a busy machine the
// wall-clock figures stretch, the work much less. --groups adds each draw group's draws and triangles,
// in view and into the shadow map. --cpu gives each pass's cost in processor time instead (with
// LP_NUM_THREADS=0 the rasteriser works on the calling thread, so that is the whole frame's work).
// The scene is level 1 of "GamePlay" (or level N in its own scene) as the player starts it; its lakes are
// mirrors, and only the lakes in view render reflections. After a short warm-up game time stops, so every
// figure measures the very same view.
#include "content/LevelRun.h"
#include "content/Scenes.h"
#include "menus/LockingManagementMountain.h"
#include "platform/engine/Engine.h"
#include "platform/engine/desktop/DesktopHost.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderWalk.h"
#include "platform/render/desktop/GlRenderer.h"
#include "platform/window/desktop/GraphicsQuality.h"
#include "rendering/MirrorReflection.h"
#include "replay/RecordedGame.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <epoxy/gl.h>
#include <string>

using namespace eng;

namespace {

struct Figures {
    double fps;
    double msPerFrame;
    int cameras;
    int draws;
    long triangles;       // thousands
    long shadowTriangles; // thousands
    double cpuMsPerFrame; // every thread's processor time
    long kFragments = -1; // thousands of fragments shaded in one frame, where the driver counts them
};

// The fragments one more frame shades: a count of the rasteriser's work that the machine's load
// leaves alone.
long fragmentsOfOneFrame(desktop::DesktopHost& host) {
    if (!epoxy_has_gl_extension("GL_ARB_pipeline_statistics_query")) {
        host.step(1.0f / 60.0f);
        return -1;
    }
    GLuint q = 0;
    glGenQueries(1, &q);
    glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, q);
    host.step(1.0f / 60.0f);
    glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
    GLuint64 n = 0;
    glGetQueryObjectui64v(q, GL_QUERY_RESULT, &n);
    glDeleteQueries(1, &q);
    return long(n / 1000);
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The best of three runs of `frames` frames: the machine may be busy with other work, and the
// fastest run is the one least disturbed by it.
Figures measure(desktop::DesktopHost& host, int frames) {
    for (int i = 0; i < 4; ++i)
        host.step(1.0f / 60.0f); // warm: uploads, shader builds, first reflection
    double best = 1e30, bestCpu = 1e30;
    for (int run = 0; run < 3; ++run) {
        glFinish();
        auto t0 = std::chrono::steady_clock::now();
        const double c0 = processCpuSeconds();
        for (int i = 0; i < frames; ++i)
            host.step(1.0f / 60.0f);
        glFinish();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        bestCpu = std::min(bestCpu, processCpuSeconds() - c0);
    }
    const long fragments = fragmentsOfOneFrame(host);
    const auto& stats = host.renderer().lastFrame();
    return {frames / best,
            1000.0 * best / frames,
            stats.cameras,
            stats.draws,
            stats.triangles / 1000,
            stats.shadowTriangles / 1000,
            1000.0 * bestCpu / frames,
            fragments};
}

struct Pass {
    const char* name;
    unsigned bits;
};
const Pass kPasses[] = {
    {"shadow", PassShadow},   {"mirror", PassMirror},     {"terrain", PassTerrain},
    {"road", PassRoad},       {"plants", PassVegetation}, {"vehicle", PassVehicles},
    {"effects", PassEffects}, {"water", PassWater},       {"sky", PassSky},
    {"UI", PassUi},
};

const char* const kGroupNames[desktop::GlRenderer::Stats::kGroups] = {
    "other", "terrain", "road", "plants", "vehicle", "water", "effects"};

} // namespace

int main(int argc, char** argv) {
    int frames = 40;
    bool quick = false;
    bool groups = false;
    bool cpuPasses = false;
    std::string screenshot;
    int level = 1;
    std::string only; // "High", "Medium" or "Low": that quality's rows alone
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--screenshot" && i + 1 < argc)
            screenshot = argv[++i];
        else if (a == "--level" && i + 1 < argc)
            level = std::clamp(std::atoi(argv[++i]), 1, 29);
        else if (a == "--quick")
            quick = true;
        else if (a == "--groups")
            groups = true;
        else if (a == "--cpu")
            cpuPasses = true;
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
        else
            frames = std::max(1, std::atoi(argv[i]));
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "render_fps needs a display: run it under xvfb-run\n");
        return 2;
    }

    Engine engine;
    replay::registerRecordedGame(engine);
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

    LockingManagementMountain::LevelNumberM = level;
    engine.loadSceneNow(content::sceneForLevel(level));
    // The vehicle spawns, settles and the camera comes round behind it; then the view stays.
    for (int i = 0; i < 120; ++i)
        host.step(1.0f / 60.0f);
    engine.time().timeScale = 0.0f;
    int mirrors = int(engine.all<MirrorReflection>().size());
    // Mirrors farther than a quality's mirror distance show the sky instead of rendering.
    float nearestMirror = 1e9f;
    if (Camera* cam = Camera::main(engine))
        for (MirrorReflection* m : engine.all<MirrorReflection>())
            if (auto* r = m->object().getComponent<MeshRenderer>()) {
                renderwalk::Sphere b = renderwalk::worldBounds(*r);
                nearestMirror =
                    std::min(nearestMirror, glm::length(b.centre - cam->transform().position()) - b.radius);
            }
    bool vehicle = engine.findTagged("Player") != nullptr;
    std::string sceneName = std::string(content::sceneForLevel(level)) + ", level " + std::to_string(level) +
                            ", " + std::to_string(mirrors) + " mirrors (nearest " +
                            std::to_string(int(nearestMirror)) + " m)" + (vehicle ? "" : ", no vehicle yet");

    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("render_fps: %s, 1280x720, %s, LP_NUM_THREADS=%s, %d frames per figure, view frozen\n",
                sceneName.c_str(), renderer ? renderer : "?", threads ? threads : "(all)", frames);
    std::printf("  ms each pass takes (the frame's time less the time without it):\n");
    std::printf("  %-22s %6s %7s %4s %5s %5s %5s %7s %6s", "quality", "fps", "ms", "cams", "draws", "ktri",
                "kshad", "cpu", "kfrag");
    if (!quick)
        for (const Pass& p : kPasses)
            std::printf(" %7s", p.name);
    std::printf("\n");
    struct Config {
        const char* name;
        int quality;
        bool mirrors;
        bool everyMirror = false; // lakes beyond the quality's mirror distance render too
    };
    const Config configs[] = {
        {"High, mirror on", 0, true},
        {"High, every mirror", 0, true, true},
        {"High, mirror off", 0, false},
        {"Medium", 1, true},
        {"Low", 2, false},
    };
    for (const Config& c : configs) {
        if (!only.empty() && std::string(c.name).rfind(only, 0) != 0) continue;
        RenderSettings& rs = engine.renderSettings();
        desktop::applyGraphicsQuality(rs, c.quality, engine.log());
        rs.mirrors = rs.mirrors && c.mirrors;
        if (c.everyMirror) rs.mirrorDistance = 0.0f;
        // For trying other settings: FPS_MSAA=samples, FPS_SHADOW=texels, FPS_SCALE=render scale,
        // FPS_EDGES=0/1 (the edge pass).
        if (const char* e = std::getenv("FPS_MSAA")) rs.msaaSamples = std::atoi(e);
        if (const char* e = std::getenv("FPS_EDGES")) rs.smoothEdges = std::atoi(e) != 0;
        if (const char* e = std::getenv("FPS_SCALE")) rs.resolutionScale = float(std::atof(e));
        if (const char* e = std::getenv("FPS_SHADOW")) rs.shadowMapSize = std::atoi(e);
        rs.passes = PassAll;
        Figures f = measure(host, frames);
        std::printf("  %-22s %6.1f %7.2f %4d %5d %5ld %5ld %7.2f %6ld", c.name, f.fps, f.msPerFrame,
                    f.cameras, f.draws, f.triangles, f.shadowTriangles, f.cpuMsPerFrame, f.kFragments);
        if (!quick)
            for (const Pass& p : kPasses) {
                rs.passes = PassAll & ~p.bits;
                Figures without = measure(host, frames);
                std::printf(" %7.2f", cpuPasses ? f.cpuMsPerFrame - without.cpuMsPerFrame
                                                : f.msPerFrame - without.msPerFrame);
                std::fflush(stdout);
            }
        std::printf("\n");
        if (groups) {
            // draws/ktri in view, then draws/ktri into the shadow map, by draw group.
            const auto& st = host.renderer().lastFrame();
            std::printf("    ");
            for (int g = 0; g < desktop::GlRenderer::Stats::kGroups; ++g)
                std::printf(" %s %d/%.1f sh %d/%.1f", kGroupNames[g], st.groupDraws[std::size_t(g)],
                            double(st.groupTriangles[std::size_t(g)]) / 1000.0,
                            st.groupShadowDraws[std::size_t(g)],
                            double(st.groupShadowTriangles[std::size_t(g)]) / 1000.0);
            std::printf("\n");
        }
        std::fflush(stdout);
        rs.passes = PassAll;
        if (!screenshot.empty() && c.quality == 0 && c.mirrors) {
            host.step(1.0f / 60.0f, true);
            if (!host.saveCapture(screenshot))
                std::fprintf(stderr, "could not write %s\n", screenshot.c_str());
        }
    }
    return 0;
}
