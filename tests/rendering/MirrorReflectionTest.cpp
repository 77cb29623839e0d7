#include "rendering/MirrorReflection.h"
#include "platform/engine/Engine.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/NullRenderer.h"

#include <gtest/gtest.h>
#include <string>

using namespace eng;

// Reads the mirror's private state for the tests.
class MirrorReflectionProbe {
  public:
    static RenderTexturePtr texture(const MirrorReflection& m) { return m.m_ReflectionTexture; }
    // Entries whose camera has been destroyed are not counted, so this can be less than the size
    // of the map.
    static int liveCameras(const MirrorReflection& m) {
        int n = 0;
        for (auto& [viewer, cam] : m.m_ReflectionCameras)
            n += cam ? 1 : 0;
        return n;
    }
    // Cameras are keyed by the viewer's instance id. The result is null both when the viewer has
    // no entry and when the entry's camera is gone.
    static Camera* cameraFor(const MirrorReflection& m, const Camera& viewer) {
        auto it = m.m_ReflectionCameras.find(viewer.instanceId());
        return it == m.m_ReflectionCameras.end() ? nullptr : it->second.get();
    }
    static glm::vec4 cameraSpacePlane(const MirrorReflection& m, Camera& cam, glm::vec3 pos, glm::vec3 normal,
                                      float side) {
        return m.CameraSpacePlane(cam, pos, normal, side);
    }
    // Returned by reference so that tests can raise the guard as well as read it. It is static, so
    // a value left set would carry over into the next test.
    static bool& inside() { return MirrorReflection::s_InsideRendering; }
};

namespace {

using Probe = MirrorReflectionProbe;

// Must match the name the mirror builds, character for character, since the renderer's records are
// searched by it. Both ids are in it, so two mirrors or two viewers never share a name.
std::string reflectionCameraName(const MirrorReflection& m, const Camera& viewer) {
    return "Mirror Refl Camera id" + std::to_string(m.instanceId()) + " for " +
           std::to_string(viewer.instanceId());
}

bool near(glm::vec3 a, glm::vec3 b, float eps = 1e-4f) {
    return glm::length(a - b) < eps;
}

// A camera 2 m above a mirror at the origin, looking straight down at it, and a box between them.
struct MirrorWorld {
    Engine engine;
    NullRenderer renderer;
    Camera* main = nullptr;
    MirrorReflection* mirror = nullptr;
    MeshRenderer* surface = nullptr;
    MaterialPtr mirrorMaterial;

    MirrorWorld() {
        // The guard is cleared on entry and again in the destructor, so a test that stops early
        // with it raised cannot silence the mirrors of the next one.
        Probe::inside() = false;
        renderer.attach(engine);
        main = &addCamera("Main Camera", {0, 2, 0});
        mirrorMaterial = std::make_shared<Material>();
        mirrorMaterial->shader = "mirror";
        // Without this slot the material would never be given the reflection texture.
        mirrorMaterial->declareSlot("_ReflectionTex");
        auto& m = makeMirror("Mirror", {0, 0, 0}, mirrorMaterial);
        mirror = m.getComponent<MirrorReflection>();
        surface = m.getComponent<MeshRenderer>();
        addBox("Box", {0, 1, 0}, 0);
    }
    ~MirrorWorld() { Probe::inside() = false; }

    Scene& scene() { return engine.activeScene(); }

    Camera& addCamera(const std::string& name, glm::vec3 pos) {
        auto& o = scene().createObject(name);
        o.transform().setPositionAndRotation(pos, Transform::fromEuler({90, 0, 0}));
        return o.addComponent<Camera>();
    }
    SceneObject& makeMirror(const std::string& name, glm::vec3 pos, MaterialPtr mat) {
        auto& o = scene().createObject(name);
        o.transform().setPosition(pos);
        auto& r = o.addComponent<MeshRenderer>();
        r.mesh = Mesh::quad({10, 10});
        r.setCommonMaterial(mat);
        o.addComponent<MirrorReflection>();
        return o;
    }
    SceneObject& addBox(const std::string& name, glm::vec3 pos, int layer) {
        auto& o = scene().createObject(name);
        o.layer = layer;
        o.transform().setPosition(pos);
        auto& r = o.addComponent<MeshRenderer>();
        r.mesh = Mesh::box({0.5f, 0.5f, 0.5f});
        r.setCommonMaterial(std::make_shared<Material>());
        return o;
    }
    int reflectionObjects() {
        int n = 0;
        for (SceneObject* o : engine.activeScene().objects())
            n += o->name.rfind("Mirror Refl Camera", 0) == 0;
        return n;
    }
    const NullRenderer::CameraRender* reflectionRender(const Camera& viewer) const {
        auto rs = renderer.rendersBy(reflectionCameraName(*mirror, viewer));
        return rs.empty() ? nullptr : rs.back();
    }
    void frame() { engine.frame(1.0f / 60.0f); }
};

// Every test gets a fresh world from the base class. MirrorWorld also stands alone, so a test can
// build further worlds of its own.
struct MirrorScene : ::testing::Test, MirrorWorld {};

} // namespace

TEST(MirrorReflectionMatrix, MirrorsPointsThroughThePlaneRowByRow) {
    struct Case {
        glm::vec4 plane;
    };
    const Case cases[] = {
        {{0, 1, 0, -0.07f}},
        {{1, 0, 0, 2.5f}},
        {glm::vec4(glm::normalize(glm::vec3(1, 2, -0.5f)), -1.25f)},
        {glm::vec4(glm::normalize(glm::vec3(-0.3f, 0.1f, 0.9f)), 4.0f)},
    };
    const glm::vec3 points[] = {{0, 0, 0}, {0, 2, 0}, {1, -3, 4}, {-7.5f, 0.25f, 10}};
    for (const Case& c : cases) {
        glm::mat4 r(7.0f); // every element must be written
        MirrorReflection::CalculateReflectionMatrix(r, c.plane);
        glm::vec3 n(c.plane);
        for (glm::vec3 p : points) {
            // Moves the point back by twice its signed distance along the normal. For the first
            // plane and the point (0, 2, 0) the distance is 2 - 0.07 = 1.93, so the image is at y
            // = 2 - 3.86 = -1.86. The formula needs a normal of length one.
            glm::vec3 expected = p - 2.0f * (glm::dot(n, p) + c.plane.w) * n;
            glm::vec4 got = r * glm::vec4(p, 1.0f);
            EXPECT_TRUE(near(glm::vec3(got) / got.w, expected))
                << "plane " << c.plane.x << "," << c.plane.y << "," << c.plane.z << "," << c.plane.w;
        }
        // Reflecting twice is no change, and the bottom row is (0, 0, 0, 1).
        glm::mat4 twice = r * r;
        for (int col = 0; col < 4; ++col)
            for (int row = 0; row < 4; ++row)
                EXPECT_NEAR(twice[col][row], col == row ? 1.0f : 0.0f, 1e-5f);
        // glm indexes by column first, so the bottom row is element 3 of each of the four columns.
        EXPECT_EQ(glm::vec4(r[0][3], r[1][3], r[2][3], r[3][3]), glm::vec4(0, 0, 0, 1));
    }
    // A plane that is not normalised still follows the row formula element by element.
    glm::mat4 r(0.0f);
    // With the plane (1, 2, 3, 4) the terms are easy to tell apart: r[3][0], column 3 and row 0,
    // is part of the translation and comes to -2 * 4 * 1 = -8. The result is not a true
    // reflection, as the normal is not of unit length.
    MirrorReflection::CalculateReflectionMatrix(r, {1, 2, 3, 4});
    EXPECT_FLOAT_EQ(r[0][0], 1 - 2 * 1 * 1);
    EXPECT_FLOAT_EQ(r[1][0], -2 * 1 * 2);
    EXPECT_FLOAT_EQ(r[3][0], -2 * 4 * 1);
    EXPECT_FLOAT_EQ(r[0][1], -2 * 2 * 1);
    EXPECT_FLOAT_EQ(r[2][1], -2 * 2 * 3);
    EXPECT_FLOAT_EQ(r[3][2], -2 * 4 * 3);
    EXPECT_FLOAT_EQ(r[2][2], 1 - 2 * 3 * 3);
}

TEST_F(MirrorScene, CameraSpacePlaneHoldsTheOffsetPlaneInViewSpace) {
    auto& cam = addCamera("Other", {1, 2, 3});
    cam.transform().setRotation(Transform::fromEuler({20, 30, 5}));
    glm::mat4 w = cam.viewMatrix();
    struct Case {
        glm::vec3 pos, normal;
        float side;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 1, 0}, 1.0f},
        {{2, -1, 4}, glm::normalize(glm::vec3(1, 1, 0)), 1.0f},
        {{0, 0, 0}, {0, 1, 0}, -1.0f},
    };
    for (const Case& c : cases) {
        glm::vec4 plane = Probe::cameraSpacePlane(*mirror, cam, c.pos, c.normal, c.side);
        glm::vec3 expectedNormal = glm::normalize(glm::mat3(w) * c.normal) * c.side;
        EXPECT_TRUE(near(glm::vec3(plane), expectedNormal));
        // Points of the surface plane moved out by the clip offset lie on the returned plane.
        glm::vec3 u = glm::normalize(glm::cross(c.normal, glm::vec3(0.3f, 0.2f, 0.9f)));
        glm::vec3 v = glm::cross(c.normal, u);
        for (glm::vec3 onSurface : {c.pos, c.pos + 3.0f * u, c.pos - 2.0f * v + u}) {
            glm::vec3 world = onSurface + c.normal * mirror->m_ClipPlaneOffset;
            glm::vec3 view = glm::vec3(w * glm::vec4(world, 1));
            EXPECT_NEAR(glm::dot(glm::vec3(plane), view) + plane.w, 0.0f, 1e-4f);
        }
    }
    // A normal that vanishes gives a plane with no direction at all.
    glm::vec4 none = Probe::cameraSpacePlane(*mirror, cam, {1, 1, 1}, {0, 1e-6f, 0}, 1.0f);
    EXPECT_EQ(glm::vec3(none), glm::vec3(0.0f));
    EXPECT_FLOAT_EQ(none.w, 0.0f);
}

TEST_F(MirrorScene, RendersFromTheMirroredPositionAndPutsTheCameraBack) {
    frame();
    const auto* refl = reflectionRender(*main);
    ASSERT_NE(refl, nullptr);
    EXPECT_TRUE(near(refl->position, {0, -1.86f, 0})) << refl->position.y;
    Camera* rc = Probe::cameraFor(*mirror, *main);
    ASSERT_NE(rc, nullptr);
    EXPECT_TRUE(near(rc->transform().position(), {0, 2, 0}));
    EXPECT_FALSE(rc->enabled()) << "renders only when the mirror asks";
    EXPECT_EQ(rc->object().getComponent<Skybox>() != nullptr, true);
    EXPECT_NE(rc->object().getComponent<GlareLayer>(), nullptr);
    EXPECT_TRUE(rc->object().hidden);

    // The mirrored view: world-to-camera of the viewer times the reflection through y = 0.07.
    glm::mat4 r(0.0f);
    MirrorReflection::CalculateReflectionMatrix(r, {0, 1, 0, -0.07f});
    glm::mat4 expected = main->viewMatrix() * r;
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(refl->worldToCamera[c][k], expected[c][k], 1e-5f);

    // Its near plane is the mirror plane: the box above shows, a point under the surface is cut away.
    auto ndcZ = [&](glm::vec3 p) {
        glm::vec4 clip = refl->projection * refl->worldToCamera * glm::vec4(p, 1);
        return clip.z / clip.w;
    };
    EXPECT_NEAR(ndcZ({1, 0.07f, 0.5f}), -1.0f, 1e-3f);
    EXPECT_GT(ndcZ({0, 1, 0}), -1.0f);
    EXPECT_LT(ndcZ({0, 1, 0}), 1.0f);
    EXPECT_LT(ndcZ({0, -1, 0}), -1.0f);
    EXPECT_TRUE(refl->drew("Box"));

    EXPECT_TRUE(refl->mirroredWinding);
    EXPECT_EQ(refl->target, Probe::texture(*mirror));
    EXPECT_FALSE(renderer.rendersBy("Main Camera").front()->mirroredWinding);
    EXPECT_FALSE(engine.renderSettings().mirroredWinding);
    EXPECT_EQ(engine.renderSettings().currentCamera, nullptr);
    EXPECT_FALSE(Probe::inside());
    EXPECT_EQ(mirrorMaterial->texture("_ReflectionTex"), Probe::texture(*mirror));
}

TEST_F(MirrorScene, LayerFourIsNeverDrawnInTheReflection) {
    addBox("Water", {2, 0.5f, 1}, 4);
    struct Case {
        std::uint32_t layers;
        std::uint32_t expectedMask;
    };
    for (Case c : {Case{0xFFFFFFFFu, 0xFFFFFFEFu}, Case{(1u << 4) | 1u, 1u}, Case{1u << 4, 0u}}) {
        mirror->m_ReflectLayers = c.layers;
        renderer.clear();
        frame();
        const auto* refl = reflectionRender(*main);
        ASSERT_NE(refl, nullptr);
        EXPECT_EQ(refl->drawnLayers, c.expectedMask);
        EXPECT_FALSE(refl->drew("Water"));
        EXPECT_TRUE(renderer.rendersBy("Main Camera").front()->drew("Water"));
        EXPECT_EQ(refl->drew("Box"), (c.layers & 1u) != 0);
    }
}

TEST_F(MirrorScene, PerPixelLightCountIsRestoredAfterTheReflection) {
    struct Case {
        bool disable;
        int duringReflection;
    };
    for (Case c : {Case{true, 0}, Case{false, 3}}) {
        engine.renderSettings().perPixelLights = 3;
        mirror->m_DisablePixelLights = c.disable;
        renderer.clear();
        frame();
        ASSERT_NE(reflectionRender(*main), nullptr);
        EXPECT_EQ(reflectionRender(*main)->perPixelLights, c.duringReflection);
        EXPECT_EQ(renderer.rendersBy("Main Camera").front()->perPixelLights, 3);
        EXPECT_EQ(engine.renderSettings().perPixelLights, 3);
    }
}

TEST_F(MirrorScene, EachViewingCameraGetsItsOwnReflectionCameraSharingOneTexture) {
    Camera& second = addCamera("Second Camera", {1, 3, 0});
    // The higher depth makes this camera draw after the main one, which the order check below
    // depends on.
    second.depth = 1;
    frame();
    // The second frame would add two more camera objects if the mirror did not reuse those of the
    // first.
    frame();
    EXPECT_EQ(Probe::liveCameras(*mirror), 2);
    EXPECT_EQ(reflectionObjects(), 2) << "reused from frame to frame";
    Camera* a = Probe::cameraFor(*mirror, *main);
    Camera* b = Probe::cameraFor(*mirror, second);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->object().name, reflectionCameraName(*mirror, *main));
    EXPECT_EQ(b->object().name, reflectionCameraName(*mirror, second));
    ASSERT_NE(reflectionRender(second), nullptr);
    EXPECT_EQ(reflectionRender(*main)->target, reflectionRender(second)->target);
    // Only the height is mirrored: 0.07 - (3 - 0.07) = -2.86, while x stays at 1.
    EXPECT_TRUE(near(reflectionRender(second)->position, {1, -2.86f, 0}));

    // Each reflection renders while its own camera is the one drawing: after it starts, before the next.
    std::vector<std::string> order;
    for (auto& r : renderer.renders())
        order.push_back(r.camera);
    // Two frames give eight records, four per frame. The last four belong to the second frame,
    // when the reflection cameras already exist.
    std::vector<std::string> lastFrame(order.end() - 4, order.end());
    EXPECT_EQ(lastFrame, (std::vector<std::string>{"Main Camera", reflectionCameraName(*mirror, *main),
                                                   "Second Camera", reflectionCameraName(*mirror, second)}));
}

TEST_F(MirrorScene, TextureIsMadeOnceAndReplacedWhenTheSizeChanges) {
    frame();
    RenderTexturePtr first = Probe::texture(*mirror);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width, 256);
    EXPECT_EQ(first->height, 256);
    EXPECT_EQ(first->depthBits, 16);
    EXPECT_TRUE(first->powerOfTwo);
    EXPECT_TRUE(first->transient);
    EXPECT_EQ(first->name, "__MirrorReflection" + std::to_string(mirror->instanceId()));
    frame();
    EXPECT_EQ(Probe::texture(*mirror), first) << "reused while the size stays";

    // Setting the field does nothing by itself; the texture is swapped at the next render.
    mirror->m_TextureSize = 512;
    frame();
    RenderTexturePtr second = Probe::texture(*mirror);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // The test's own pointer keeps the old texture object alive, which is why its released flag
    // can still be read here.
    EXPECT_TRUE(first->released);
    EXPECT_FALSE(second->released);
    EXPECT_EQ(second->width, 512);
    EXPECT_EQ(second->height, 512);
    // The camera and the material must both move to the new texture, or the mirror would show one
    // that has been released.
    EXPECT_EQ(reflectionRender(*main)->target, second);
    EXPECT_EQ(mirrorMaterial->texture("_ReflectionTex"), second);
}

TEST_F(MirrorScene, AMirrorInsideAnotherMirrorsReflectionDoesNotRenderItsOwn) {
    auto otherMat = std::make_shared<Material>();
    // A separate material, so the second mirror's texture does not replace the first one's in the
    // shared slot.
    otherMat->declareSlot("_ReflectionTex");
    // At y = 1 it is above the first mirror's clip plane at 0.07, so it appears in that reflection
    // and gets its chance to start a nested one.
    auto& other = makeMirror("Mirror B", {3, 1, 0}, otherMat);
    auto* b = other.getComponent<MirrorReflection>();
    frame();

    const auto* refl = reflectionRender(*main);
    ASSERT_NE(refl, nullptr);
    ASSERT_TRUE(refl->drew("Mirror B")) << "the second mirror is seen in the first one's reflection";
    Camera* reflA = Probe::cameraFor(*mirror, *main);
    ASSERT_NE(reflA, nullptr);
    // The first mirror's reflection camera is the viewer here. No entry for it means the second
    // mirror declined to reflect for that camera.
    EXPECT_EQ(Probe::cameraFor(*b, *reflA), nullptr);
    EXPECT_EQ(engine.activeScene().findObject(reflectionCameraName(*b, *reflA)), nullptr);
    // Outside that render it reflects for the main camera as usual.
    EXPECT_NE(Probe::cameraFor(*b, *main), nullptr);
    // One camera, for the main viewer; a nested reflection would have made it two.
    EXPECT_EQ(Probe::liveCameras(*b), 1);
    EXPECT_FALSE(Probe::inside());

    // While the guard is up no mirror starts a reflection.
    Probe::inside() = true;
    renderer.clear();
    frame();
    // The main camera still draws; just the reflections are held back.
    EXPECT_EQ(renderer.renders().size(), 1u);
    Probe::inside() = false;
}

TEST_F(MirrorScene, NothingIsRenderedOrMadeWithoutEverythingItNeeds) {
    struct Case {
        const char* what;
        // Breaks the world one way and returns the mirror to call.
        std::function<MirrorReflection&(MirrorWorld&)> arrange;
    };
    const Case cases[] = {
        {"disabled component",
         [](MirrorWorld& w) -> MirrorReflection& {
             w.mirror->setEnabled(false);
             return *w.mirror;
         }},
        {"no renderer",
         [](MirrorWorld& w) -> MirrorReflection& {
             w.surface->object().destroyNow();
             return w.scene().createObject("Bare").addComponent<MirrorReflection>();
         }},
        {"no material",
         [](MirrorWorld& w) -> MirrorReflection& {
             w.surface->commonMaterials().clear();
             return *w.mirror;
         }},
        {"null material",
         [](MirrorWorld& w) -> MirrorReflection& {
             w.surface->setCommonMaterial(nullptr);
             return *w.mirror;
         }},
        {"disabled renderer",
         [](MirrorWorld& w) -> MirrorReflection& {
             w.surface->setEnabled(false);
             return *w.mirror;
         }},
        {"mirrors switched off",
         [](MirrorWorld& w) -> MirrorReflection& {
             w.engine.renderSettings().mirrors = false;
             return *w.mirror;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MirrorWorld w;
        MirrorReflection& m = c.arrange(w);
        w.frame();
        // Called directly too, as if the surface were drawn: the walk alone skips some of these.
        w.engine.renderSettings().currentCamera = w.main;
        m.onBeforeRender(*w.main);
        w.engine.renderSettings().currentCamera = nullptr;
        EXPECT_EQ(Probe::texture(m), nullptr);
        EXPECT_EQ(Probe::liveCameras(m), 0);
        EXPECT_EQ(w.reflectionObjects(), 0);
        EXPECT_EQ(w.renderer.renders().size(), 1u) << "only the main camera";
        EXPECT_FALSE(Probe::inside());
    }
    // No camera rendering: the hook alone makes nothing.
    mirror->onBeforeRender(*main);
    EXPECT_EQ(Probe::texture(*mirror), nullptr);
    EXPECT_EQ(reflectionObjects(), 0);
    EXPECT_TRUE(renderer.renders().empty());
}

TEST_F(MirrorScene, DisablingCleansUpAndAGoneCameraIsMadeAgain) {
    frame();
    RenderTexturePtr tex = Probe::texture(*mirror);
    Camera* rc = Probe::cameraFor(*mirror, *main);
    ASSERT_TRUE(tex && rc);

    // A reflection camera destroyed behind the mirror's back is replaced at the next render.
    rc->object().destroyNow();
    frame();
    Camera* again = Probe::cameraFor(*mirror, *main);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(reflectionObjects(), 1);
    EXPECT_EQ(Probe::texture(*mirror), tex);

    mirror->setEnabled(false);
    EXPECT_TRUE(tex->released);
    EXPECT_EQ(Probe::texture(*mirror), nullptr);
    EXPECT_EQ(Probe::liveCameras(*mirror), 0);
    EXPECT_EQ(reflectionObjects(), 0);

    mirror->setEnabled(true);
    frame();
    ASSERT_NE(Probe::texture(*mirror), nullptr);
    EXPECT_NE(Probe::texture(*mirror), tex) << "re-enabling starts from nothing";
    EXPECT_EQ(reflectionObjects(), 1);
}

TEST_F(MirrorScene, CopiesTheViewersSettingsAndSky) {
    main->fieldOfView = 42;
    main->nearClip = 0.5f;
    main->farClip = 700;
    main->aspect = 1.5f;
    main->backgroundColor = {1, 0, 0, 1};
    // The sky comes from a component on the viewer's object, not from the camera's fields, so it
    // has to be copied separately.
    auto& sky = main->object().addComponent<Skybox>();
    sky.material = std::make_shared<Material>();
    sky.material->shader = "sky";
    frame();
    Camera* rc = Probe::cameraFor(*mirror, *main);
    ASSERT_NE(rc, nullptr);
    EXPECT_EQ(rc->fieldOfView, 42);
    EXPECT_EQ(rc->nearClip, 0.5f);
    EXPECT_EQ(rc->farClip, 700);
    EXPECT_EQ(rc->aspect, 1.5f);
    EXPECT_EQ(rc->backgroundColor, glm::vec4(1, 0, 0, 1));
    auto* rsky = rc->object().getComponent<Skybox>();
    EXPECT_TRUE(rsky->enabled());
    // The same material object is shared, not a copy of it.
    EXPECT_EQ(rsky->material, sky.material);

    sky.material = nullptr;
    // The settings are copied on every render, so a change in the viewer reaches a reflection
    // camera that already exists.
    frame();
    EXPECT_FALSE(rsky->enabled()) << "a viewer without a sky material leaves the reflection without one";
}

TEST_F(MirrorScene, MirrorsSharingAMaterialEachDrawWithTheirOwnReflection) {
    // Lakes at two heights with one water material, as a scene lays them out.
    auto& other = makeMirror("Mirror B", {3, 0.5f, 0}, mirrorMaterial);
    auto* b = other.getComponent<MirrorReflection>();
    frame();
    const auto* view = renderer.rendersBy("Main Camera").front();
    RenderTexturePtr texA = Probe::texture(*mirror), texB = Probe::texture(*b);
    ASSERT_TRUE(texA && texB);
    EXPECT_NE(texA, texB);
    // A material has one reflection slot, so after the frame it can show only the last mirror's
    // texture. The check therefore uses what was bound at the moment of each draw.
    for (const auto& d : view->drawn) {
        if (d.object == "Mirror") {
            EXPECT_EQ(d.reflection, texA);
        } else if (d.object == "Mirror B") {
            EXPECT_EQ(d.reflection, texB);
        }
    }
    // Without this the loop would pass even if neither mirror had been drawn.
    EXPECT_TRUE(view->drew("Mirror") && view->drew("Mirror B"));
}

TEST_F(MirrorScene, OnlyMaterialsWithTheSlotGetTheTexture) {
    auto plain = std::make_shared<Material>();
    surface->commonMaterials().push_back(plain);
    auto second = std::make_shared<Material>();
    second->declareSlot("_ReflectionTex");
    surface->commonMaterials().push_back(second);
    frame();
    EXPECT_FALSE(plain->hasTexture("_ReflectionTex"));
    EXPECT_EQ(second->texture("_ReflectionTex"), Probe::texture(*mirror));
    EXPECT_EQ(mirrorMaterial->texture("_ReflectionTex"), Probe::texture(*mirror));
}

TEST_F(MirrorScene, AMirrorBeyondTheDistanceShowsTheSkyAndOneWithinRenders) {
    // Two mirrors sharing a material in view, one 2 m and one 200 m below the camera: only the near
    // one renders, and the far one draws with no reflection, not the near one's.
    auto& far = makeMirror("Mirror Far", {0, -200, 0}, mirrorMaterial);
    // The limit of 100 lies between the two distances, 2 and 200.
    engine.renderSettings().mirrorDistance = 100.0f;
    frame();
    const auto* view = renderer.rendersBy("Main Camera").front();
    EXPECT_NE(Probe::texture(*mirror), nullptr);
    // Being too far away stops the work before a texture is made.
    EXPECT_EQ(Probe::texture(*far.getComponent<MirrorReflection>()), nullptr);
    for (const auto& d : view->drawn) {
        if (d.object == "Mirror") {
            EXPECT_EQ(d.reflection, Probe::texture(*mirror));
        } else if (d.object == "Mirror Far") {
            // The shared material could still hold the near mirror's texture, so the far one has
            // to be drawn with none explicitly.
            EXPECT_EQ(d.reflection, nullptr);
        }
    }
    EXPECT_TRUE(view->drew("Mirror") && view->drew("Mirror Far"));
    EXPECT_EQ(renderer.renders().size(), 2u) << "the main camera and the near mirror's reflection";

    engine.renderSettings().mirrorDistance = 0.0f; // no limit: both render
    renderer.clear();
    frame();
    EXPECT_NE(Probe::texture(*far.getComponent<MirrorReflection>()), nullptr);
    // One render by the main camera and one reflection for each of the two mirrors.
    EXPECT_EQ(renderer.renders().size(), 3u);
}
