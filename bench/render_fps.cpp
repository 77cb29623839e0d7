// Frames per second of a driving scene in a 1280x720 window, with the mirror on and off and at each
// graphics quality. Needs a display (run under Xvfb with Mesa llvmpipe for the reference figures):
//   xvfb-run -s "-screen 0 1280x720x24" build/render_fps [frames] [--screenshot PATH]
// Uses level 1 of "GamePlay" once that scene holds a vehicle; until then a stand-in track scene with
// the same kinds of things: heightfield terrain, lakes, sky, a vehicle with dust, markers, a mirror.
#include "content/Scenes.h"
#include "content/Track.h"
#include "platform/core/Engine.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/desktop/GlRenderer.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/window/desktop/DesktopHost.h"
#include "platform/window/desktop/GraphicsQuality.h"
#include "rendering/MirrorReflection.h"
#include "track/ChangeOffsetSideArrows.h"
#include "track/ChangeOffsetsCheckPoints.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <epoxy/gl.h>
#include <glm/gtx/quaternion.hpp>
#include <string>

using namespace eng;

namespace {

MaterialPtr material(const char* shader, glm::vec4 color, const std::string& name = {}) {
    auto m = std::make_shared<Material>();
    m->shader = shader;
    m->color = color;
    m->name = name;
    return m;
}

MeshRenderer& put(Scene& s, const std::string& name, MeshPtr mesh, MaterialPtr mat,
                  SceneObject* parent = nullptr) {
    auto& o = s.createObject(name, parent);
    auto& r = o.addComponent<MeshRenderer>();
    r.mesh = std::move(mesh);
    r.setSharedMaterial(std::move(mat));
    return r;
}

// The heightfield as a mesh, every `step`-th sample, with the track tinted as dirt.
MeshPtr terrainMesh(const content::Track& t, int step) {
    auto m = std::make_shared<Mesh>();
    m->name = "terrain";
    int n = (t.grid - 1) / step + 1;
    std::vector<float> dirt(std::size_t(n) * n, 0.0f);
    float cell = t.cell * step;
    for (const glm::vec3& p : t.path) {
        int cx = int((p.x - t.origin) / cell), cz = int((p.z - t.origin) / cell);
        int r = int(t.settings.trackHalfWidth / cell) + 1;
        for (int z = cz - r; z <= cz + r; ++z)
            for (int x = cx - r; x <= cx + r; ++x)
                if (x >= 0 && z >= 0 && x < n && z < n) dirt[std::size_t(z) * n + x] = 1.0f;
    }
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            int ix = std::min(x * step, t.grid - 1), iz = std::min(z * step, t.grid - 1);
            float h = t.sample(ix, iz);
            auto at = [&](int a, int b) {
                return t.sample(std::clamp(a, 0, t.grid - 1), std::clamp(b, 0, t.grid - 1));
            };
            glm::vec3 normal = glm::normalize(glm::vec3(at(ix - step, iz) - at(ix + step, iz), 2.0f * cell,
                                                        at(ix, iz - step) - at(ix, iz + step)));
            glm::vec4 color =
                glm::mix(glm::vec4(1), glm::vec4(0.95f, 0.78f, 0.58f, 1), dirt[std::size_t(z) * n + x]);
            m->vertices.push_back(
                {{t.origin + ix * t.cell, h, t.origin + iz * t.cell}, normal, {float(x), float(z)}, color});
        }
    for (int z = 0; z + 1 < n; ++z)
        for (int x = 0; x + 1 < n; ++x) {
            unsigned a = unsigned(z * n + x), b = a + 1, c = a + unsigned(n), d = c + 1;
            // Counter-clockwise seen from above, like Mesh::quad.
            m->indices.insert(m->indices.end(), {a, c, b, b, c, d});
        }
    return m;
}

glm::quat facing(glm::vec3 from, glm::vec3 to) {
    return glm::rotation(glm::vec3(0, 1, 0), glm::normalize(to - from));
}

void buildStandIn(Scene& s) {
    content::Track track = content::generateTrack(content::TrackSettings{});
    put(s, "Terrain", terrainMesh(track, 2), material("terrain", glm::vec4(1)));
    for (std::size_t i = 0; i < track.lakes.size(); ++i) {
        const content::Lake& lake = track.lakes[i];
        auto& w = put(s, "Water " + std::to_string(i), Mesh::quad({lake.radius * 2, lake.radius * 2}),
                      material("water", {0.12f, 0.32f, 0.42f, 0.75f}));
        w.object().layer = 4;
        w.object().tag = "water";
        w.transform().setPosition(lake.centre);
    }

    glm::vec3 start = track.waypoints[0], dir = track.direction(0);
    auto& car = s.createObject("Vehicle");
    car.tag = "Player";
    car.transform().setPosition(start + glm::vec3(0, 0.9f, 0));
    car.transform().lookAt(start + glm::vec3(0, 0.9f, 0) + dir);
    put(s, "Body", Mesh::box({1.9f, 0.8f, 4.2f}), material("lit", {0.75f, 0.12f, 0.1f, 1}), &car);
    auto& cabin =
        put(s, "Cabin", Mesh::box({1.7f, 0.7f, 2.2f}), material("lit", {0.2f, 0.22f, 0.26f, 1}), &car);
    cabin.transform().setLocalPosition({0, 0.7f, -0.3f});
    for (int i = 0; i < 4; ++i) {
        glm::vec3 at((i & 1) ? 1.0f : -1.0f, -0.45f, (i & 2) ? 1.4f : -1.4f);
        auto& wheel = put(s, "Wheel " + std::to_string(i), Mesh::cylinder(0.45f, 0.35f),
                          material("lit", {0.1f, 0.1f, 0.1f, 1}), &car);
        wheel.transform().setLocalPosition(at);
        if (i < 2) {
            auto& dust = s.createObject("Dust " + std::to_string(i), &car);
            dust.transform().setLocalPosition(at + glm::vec3(0, -0.3f, -0.4f));
            dust.addComponent<ParticleSystem>().play();
        }
    }

    auto& cam = s.createObject("Main Camera");
    cam.tag = "MainCamera";
    cam.transform().setPosition(start - dir * 9.0f + glm::vec3(0, 4.0f, 0));
    cam.transform().lookAt(start + dir * 6.0f + glm::vec3(0, 1.0f, 0));
    cam.addComponent<Camera>();

    // Side arrows and checkpoint bands along the first stretch of the route.
    for (int i = 1; i < 12; ++i) {
        glm::vec3 p = track.beside(i, (i % 2 ? 1.0f : -1.0f) * (track.settings.trackHalfWidth + 1.5f), 1.2f);
        auto& arrow = put(s, "Arrow " + std::to_string(i), Mesh::quad({4, 1}),
                          material("marker", {1, 0.85f, 0.1f, 0.9f}));
        arrow.transform().setPositionAndRotation(
            p, facing(p, p - glm::vec3(track.direction(i).z, 0, -track.direction(i).x)));
        arrow.object().addComponent<ChangeOffsetSideArrows>();
    }
    glm::vec3 gate = track.waypoints[3] + glm::vec3(0, 2.5f, 0);
    auto& band = put(s, "Checkpoint", Mesh::quad({14, 5}),
                     material("marker", {0.2f, 0.9f, 1.0f, 0.8f}, "checkpoint band"));
    band.transform().setPositionAndRotation(gate, facing(gate, gate - track.direction(3)));
    band.object().addComponent<ChangeOffsetsCheckPoints>();

    // A roadside mirror board facing the camera.
    glm::vec3 board = track.beside(2, track.settings.trackHalfWidth + 4.0f, 2.5f);
    auto mirrorMat = material("mirror", glm::vec4(0.95f));
    mirrorMat->declareSlot("_ReflectionTex");
    auto& mirror = put(s, "Mirror", Mesh::quad({6, 3.5f}), mirrorMat);
    mirror.transform().setPositionAndRotation(board, facing(board, cam.transform().position()));
    mirror.object().addComponent<MirrorReflection>();
}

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

    // Level 1 where the game has it; the stand-in otherwise.
    std::string sceneName = "stand-in track scene";
    engine.loadSceneNow(content::GamePlayScene);
    host.step(1.0f / 60.0f);
    if (engine.findObjectOfType<VehicleController>()) {
        sceneName = "GamePlay, level 1";
    } else {
        engine.addScene("RenderBench", buildStandIn);
        engine.loadSceneNow("RenderBench");
    }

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
