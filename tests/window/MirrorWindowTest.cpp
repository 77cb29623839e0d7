#include "WindowWorld.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/desktop/GlRenderer.h"
#include "rendering/MirrorReflection.h"

using namespace eng;

namespace {

MeshRenderer& solid(Scene& s, const std::string& name, MeshPtr mesh, glm::vec3 at, glm::vec4 color,
                    const char* shader = "unlit") {
    auto& o = s.createObject(name);
    o.transform().setPosition(at);
    auto& r = o.addComponent<MeshRenderer>();
    r.mesh = std::move(mesh);
    auto m = std::make_shared<Material>();
    m->shader = shader;
    m->color = color;
    r.setCommonMaterial(m);
    return r;
}

// A mirror on the floor, a red box standing over it and a green one under it, seen from above at an angle.
struct MirrorWindow : WindowWorld {
    MaterialPtr mirrorMaterial;
    MirrorReflection* mirror = nullptr;

    MirrorWindow() {
        Scene& s = engine.activeScene();
        auto& cam = s.createObject("Main Camera");
        cam.tag = "ViewCamera";
        cam.transform().setPosition({0, 4, -7});
        cam.transform().lookAt({0, 0, 0});
        cam.addComponent<Camera>().backdrop = Backdrop::Sky;

        auto& surface = solid(s, "Mirror", Mesh::quad({8, 8}), {0, 0, 0}, {1, 1, 1, 1}, "mirror");
        mirrorMaterial = surface.commonMaterial();
        mirrorMaterial->declareSlot("_ReflectionTex");
        mirror = &surface.object().addComponent<MirrorReflection>();
        solid(s, "Red Box", Mesh::box({1.2f, 1.2f, 1.2f}), {0, 1.0f, 1.0f}, {1, 0, 0, 1});
        solid(s, "Green Box", Mesh::box({1.5f, 1.5f, 1.5f}), {0, -1.5f, 1.0f}, {0, 1, 0, 1});
    }
};

bool red(glm::ivec3 p) {
    return p.r > 170 && p.g < 70 && p.b < 70;
}
bool green(glm::ivec3 p) {
    return p.g > 170 && p.r < 70 && p.b < 70;
}

} // namespace

TEST(MirrorWindow, ShowsWhatIsAboveItAndNothingBehindIt) {
    OFFROAD_NEED_DISPLAY();
    MirrorWindow w;
    ASSERT_TRUE(w.host->ok());
    w.frames(3);
    w.save("mirror.png");

    auto tex = std::dynamic_pointer_cast<RenderTexture>(w.mirrorMaterial->texture("_ReflectionTex"));
    ASSERT_NE(tex, nullptr);
    ASSERT_NE(tex->backendHandle, 0u);
    std::vector<unsigned char> pixels = w.host->renderer().readTexture(*tex);
    ASSERT_EQ(pixels.size(), std::size_t(256 * 256 * 4));
    int reds = 0, greens = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        glm::ivec3 p(pixels[i], pixels[i + 1], pixels[i + 2]);
        reds += red(p);
        greens += green(p);
    }
    EXPECT_GT(reds, 300) << "the red box above the mirror is in its reflection";
    EXPECT_EQ(greens, 0) << "the green box under the surface is cut away by the mirror plane";

    // On screen the reflection shows right under the box, on the mirror's surface.
    int onMirror = w.count(560, 330, 720, 440, red);
    EXPECT_GT(onMirror, 3000);
    // Around it the mirror shows the sky above it, bluer than anything else in the scene.
    EXPECT_GT(w.count(200, 500, 500, 600, [](glm::ivec3 p) { return p.b > p.r + 40 && p.b > p.g; }), 20000);
}

TEST(MirrorWindow, AtAQuarterOfThePixelsTheSceneStillFillsTheWindow) {
    OFFROAD_NEED_DISPLAY();
    MirrorWindow w;
    ASSERT_TRUE(w.host->ok());
    w.engine.renderSettings().resolutionScale = 0.5f;
    w.frames(3);
    // The box and its reflection where they are at full resolution; the sky along the top edge.
    EXPECT_GT(w.count(600, 220, 680, 300, red), 4000);
    EXPECT_GT(w.count(560, 330, 720, 440, red), 3000);
    EXPECT_GT(w.count(0, 0, 1280, 4, [](glm::ivec3 p) { return p.b > p.r; }), 4000);
}

TEST(MirrorWindow, WithMirrorsSwitchedOffTheSurfaceShowsNoReflection) {
    OFFROAD_NEED_DISPLAY();
    MirrorWindow w;
    ASSERT_TRUE(w.host->ok());
    w.engine.renderSettings().mirrors = false;
    w.frames(3);
    EXPECT_EQ(w.mirrorMaterial->texture("_ReflectionTex"), nullptr) << "no reflection was made";
    EXPECT_EQ(w.count(560, 330, 720, 440, red), 0);
}
