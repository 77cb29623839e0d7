// What the game's looks promise, read back from real frames: shadows darken the ground, the five
// vehicles have shapes of their own, the road's edge runs smooth, and a dusk sky is not a morning one.
#include "WindowWorld.h"
#include "content/Levels.h"
#include "content/Scenes.h"
#include "content/VehicleLooks.h"
#include "menus/LockingManagementMountain.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/vehicle/VehicleCamera.h"
#include "rendering/SceneLight.h"
#include "replay/RecordedGame.h"

#include <algorithm>
#include <vector>

using namespace eng;

namespace {

MeshRenderer& solid(Scene& s, const std::string& name, MeshPtr mesh, glm::vec3 at, glm::vec4 color) {
    auto& o = s.createObject(name);
    o.transform().setPosition(at);
    auto& r = o.addComponent<MeshRenderer>();
    r.mesh = std::move(mesh);
    auto m = std::make_shared<Material>();
    m->color = color;
    r.setCommonMaterial(m);
    return r;
}

Camera& viewCamera(Scene& s, glm::vec3 at, glm::vec3 target) {
    auto& cam = s.createObject("Main Camera");
    cam.tag = "ViewCamera";
    cam.transform().setPosition(at);
    cam.transform().lookAt(target);
    return cam.addComponent<Camera>();
}

float brightness(glm::ivec3 p) {
    return float(p.r + p.g + p.b) / 3.0f;
}

// The pixels of a capture that differ from a plain background.
using Mask = std::vector<bool>;
Mask maskOf(const WindowWorld& w, glm::ivec3 background) {
    Mask m(std::size_t(1280) * 720);
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280; ++x)
            m[std::size_t(y) * 1280 + x] = !near(w.pixel(x, y), background, 12);
    return m;
}
// Pixels in one mask and not the other, over those in either.
float difference(const Mask& a, const Mask& b) {
    int both = 0, either = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        both += a[i] && b[i];
        either += a[i] || b[i];
    }
    return either ? 1.0f - float(both) / float(either) : 0.0f;
}
// The share of the mask's bounding box it fills: a box seen side on fills all of it.
float fill(const Mask& m) {
    int x0 = 1280, x1 = -1, y0 = 720, y1 = -1, n = 0;
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280; ++x)
            if (m[std::size_t(y) * 1280 + x]) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                ++n;
            }
    return n ? float(n) / float((x1 - x0 + 1) * (y1 - y0 + 1)) : 0.0f;
}

// Level 1 of the hills as the player starts it.
void loadLevelOne(WindowWorld& w) {
    LockingManagementMountain::LevelNumberM = 1;
    replay::registerRecordedGame(w.engine);
    w.engine.loadSceneNow(content::GamePlayScene);
}
// Everything but the terrain and the road hidden.
void showOnlyTheGround(WindowWorld& w) {
    for (MeshRenderer* r : w.engine.all<MeshRenderer>()) {
        DrawGroup g = r->commonMaterial() ? r->commonMaterial()->group : DrawGroup::Other;
        if (g != DrawGroup::Terrain && g != DrawGroup::Road) r->setEnabled(false);
    }
}

} // namespace

TEST(LooksWindow, TheGroundInAVehiclesShadowIsDarkerThanInTheSun) {
    OFFROAD_NEED_DISPLAY();
    WindowWorld w;
    ASSERT_TRUE(w.host->ok());
    Scene& s = w.engine.activeScene();
    RenderSettings& rs = w.engine.renderSettings();
    rs.sunDirection = glm::normalize(glm::vec3(-1.0f, -1.0f, 0.0f)); // from the right, half way up
    rs.msaaSamples = 0;
    viewCamera(s, {0, 9, -9}, {0, 0, 0});
    auto ground = Mesh::quad({30, 30});
    solid(s, "Ground", ground, {0, 0, 0}, {0.6f, 0.6f, 0.6f, 1});
    s.createObject("Vehicle").transform().setPosition({0, 0, 0});
    content::buildVehicleModel(s, s.findObject("Vehicle"), 2);
    w.frames(3);
    Camera* cam = Camera::main(w.engine);
    auto screen = [&](glm::vec3 p) {
        glm::vec4 c = cam->projectionMatrix() * cam->viewMatrix() * glm::vec4(p, 1);
        return glm::ivec2(int((c.x / c.w * 0.5f + 0.5f) * 1280), int((0.5f - c.y / c.w * 0.5f) * 720));
    };
    // The sun comes from +x, so the shadow falls towards -x; the same distance on +x is in the sun.
    glm::ivec2 shade = screen({-2.0f, 0, 0}), sun = screen({2.0f, 0, 0});
    float dark = brightness(w.pixel(shade.x, shade.y)), lit = brightness(w.pixel(sun.x, sun.y));
    EXPECT_LT(dark, lit * 0.8f) << "shadow " << dark << ", sun " << lit;

    rs.shadowMapSize = 0; // no shadow map: the same spot is as bright as the sunlit one
    w.frames(2);
    EXPECT_NEAR(brightness(w.pixel(shade.x, shade.y)), lit, 6.0f);
}

TEST(LooksWindow, TheFiveVehiclesHaveSilhouettesOfTheirOwnAndNoneIsABox) {
    OFFROAD_NEED_DISPLAY();
    std::vector<Mask> masks;
    for (int i = 0; i < data::vehicleCount(); ++i) {
        WindowWorld w;
        ASSERT_TRUE(w.host->ok());
        Scene& s = w.engine.activeScene();
        w.engine.renderSettings().msaaSamples = 0;
        // Side on, from far away with a narrow view: nearly an outline drawing.
        Camera& cam = viewCamera(s, {40, 1.0f, 0}, {0, 1.0f, 0});
        cam.backdrop = Backdrop::Colour;
        cam.backgroundColor = {1, 1, 1, 1};
        cam.fieldOfView = 6.0f;
        content::buildVehicleModel(s, nullptr, i);
        w.frames(2);
        masks.push_back(maskOf(w, {255, 255, 255}));
        EXPECT_LT(fill(masks.back()), 0.8f) << "vehicle " << i << " looks like a box from the side";
    }
    for (int a = 0; a < data::vehicleCount(); ++a)
        for (int b = a + 1; b < data::vehicleCount(); ++b)
            EXPECT_GT(difference(masks[a], masks[b]), 0.12f) << "vehicles " << a << " and " << b;
}

// Each vehicle wears a livery of its own: the pixels its livery covers, seen from the side and from
// ahead, average to a colour far from every other vehicle's.
TEST(LooksWindow, EachVehiclesLiveryDiffersInColourFromTheOthers) {
    OFFROAD_NEED_DISPLAY();
    std::vector<glm::vec3> liveries;
    for (int i = 0; i < data::vehicleCount(); ++i) {
        WindowWorld w;
        ASSERT_TRUE(w.host->ok());
        Scene& s = w.engine.activeScene();
        w.engine.renderSettings().msaaSamples = 0;
        Camera& cam = viewCamera(s, {7.0f, 2.2f, 4.0f}, {0, 0.8f, 0.3f});
        cam.backdrop = Backdrop::Colour;
        cam.backgroundColor = {0.5f, 0.5f, 0.5f, 1};
        SceneObject& car = content::buildVehicleModel(s, nullptr, i);
        SceneObject* livery = car.findDescendant("Livery");
        ASSERT_NE(livery, nullptr) << "vehicle " << i;
        w.frames(2);
        std::vector<glm::ivec3> with(std::size_t(1280) * 720);
        for (int y = 0; y < 720; ++y)
            for (int x = 0; x < 1280; ++x)
                with[std::size_t(y) * 1280 + x] = w.pixel(x, y);
        livery->setActive(false);
        w.frames(2);
        glm::vec3 sum(0.0f);
        int n = 0;
        for (int y = 0; y < 720; ++y)
            for (int x = 0; x < 1280; ++x)
                if (!near(with[std::size_t(y) * 1280 + x], w.pixel(x, y), 10)) {
                    sum += glm::vec3(with[std::size_t(y) * 1280 + x]);
                    ++n;
                }
        EXPECT_GT(n, 2000) << "vehicle " << i << " shows almost no livery";
        liveries.push_back(n ? sum / float(n) : glm::vec3(0.0f));
    }
    for (int a = 0; a < data::vehicleCount(); ++a)
        for (int b = a + 1; b < data::vehicleCount(); ++b)
            EXPECT_GT(glm::length(liveries[a] - liveries[b]), 40.0f)
                << "vehicles " << a << " and " << b << ": (" << liveries[a].r << ", " << liveries[a].g << ", "
                << liveries[a].b << ") against (" << liveries[b].r << ", " << liveries[b].g << ", "
                << liveries[b].b << ")";
}

TEST(LooksWindow, TheFiveVehiclesCloseUp) {
    OFFROAD_NEED_DISPLAY();
    WindowWorld w;
    ASSERT_TRUE(w.host->ok());
    Scene& s = w.engine.activeScene();
    viewCamera(s, {7.0f, 2.6f, 9.0f}, {0, 0.7f, 0});
    solid(s, "Ground", Mesh::quad({80, 80}), {0, 0, 0}, {0.36f, 0.5f, 0.24f, 1});
    // In a row across the view, each turned a little towards the camera.
    const glm::vec3 across = glm::normalize(glm::vec3(9.0f, 0, -7.0f));
    for (int i = 0; i < data::vehicleCount(); ++i) {
        auto& spot = s.createObject("Spot " + std::to_string(i));
        spot.transform().setPosition(across * (3.1f * float(i - 2)));
        spot.transform().setEulerAngles({0, 75.0f, 0});
        content::buildVehicleModel(s, &spot, i);
    }
    w.frames(3);
    w.save("vehicles.png");
    // The large SUV's red paint shows.
    EXPECT_GT(w.count(0, 0, 1280, 720, [](glm::ivec3 p) { return p.r > p.g + 60 && p.r > p.b + 60; }), 3000);
}

// From 50 m, in a normal view, every vehicle still shows its livery: the pixels that change when
// the liveries are taken off, counted in each vehicle's stretch of the screen.
TEST(LooksWindow, TheFiveVehiclesShowTheirLiveriesFrom50Metres) {
    OFFROAD_NEED_DISPLAY();
    WindowWorld w;
    ASSERT_TRUE(w.host->ok());
    Scene& s = w.engine.activeScene();
    w.engine.renderSettings().msaaSamples = 0;
    Camera& cam = viewCamera(s, {0, 6.0f, 50.0f}, {0, 1.0f, 0});
    solid(s, "Ground", Mesh::quad({200, 200}), {0, 0, 0}, {0.36f, 0.5f, 0.24f, 1});
    const int n = data::vehicleCount();
    std::vector<SceneObject*> liveries;
    for (int i = 0; i < n; ++i) {
        auto& spot = s.createObject("Spot " + std::to_string(i));
        spot.transform().setPosition({6.0f * float(i - (n - 1) * 0.5f), 0, 0});
        spot.transform().setEulerAngles({0, 60.0f, 0});
        liveries.push_back(content::buildVehicleModel(s, &spot, i).findDescendant("Livery"));
    }
    w.frames(3);
    w.save("vehicles_50m.png");
    std::vector<glm::ivec3> with(std::size_t(1280) * 720);
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280; ++x)
            with[std::size_t(y) * 1280 + x] = w.pixel(x, y);
    for (SceneObject* l : liveries)
        l->setActive(false);
    w.frames(2);
    for (int i = 0; i < n; ++i) {
        glm::vec4 c = cam.projectionMatrix() * cam.viewMatrix() *
                      glm::vec4(6.0f * float(i - (n - 1) * 0.5f), 1.0f, 0.0f, 1.0f);
        int cx = int((c.x / c.w * 0.5f + 0.5f) * 1280), changed = 0;
        for (int y = 0; y < 720; ++y)
            for (int x = std::max(0, cx - 45); x < std::min(1280, cx + 45); ++x)
                changed += !near(with[std::size_t(y) * 1280 + x], w.pixel(x, y), 10);
        EXPECT_GT(changed, 40) << "vehicle " << i << "'s livery does not show from 50 m";
    }
}

// Mud shows on a vehicle where it lies: covered, the lower body turns mud brown and the roof keeps
// its paint.
TEST(LooksWindow, MudBrownsTheLowerBodyAndLeavesTheRoof) {
    OFFROAD_NEED_DISPLAY();
    WindowWorld w;
    ASSERT_TRUE(w.host->ok());
    Scene& s = w.engine.activeScene();
    w.engine.renderSettings().msaaSamples = 0;
    Camera& cam = viewCamera(s, {7.0f, 1.4f, 0}, {0, 1.0f, 0});
    cam.backdrop = Backdrop::Colour;
    cam.backgroundColor = {0.5f, 0.6f, 0.8f, 1};
    content::buildVehicleModel(s, nullptr, 2); // green paint, far from mud's colour
    auto brown = [](glm::ivec3 p) { return p.r > p.g + 8 && p.g > p.b + 8 && p.r > 40; };
    w.frames(2);
    Camera* c = Camera::main(w.engine);
    auto row = [&](float y) {
        glm::vec4 q = c->projectionMatrix() * c->viewMatrix() * glm::vec4(0, y, 0, 1);
        return int((0.5f - q.y / q.w * 0.5f) * 720);
    };
    const int sill = row(0.55f), roof = row(1.9f);
    const int lowBefore = w.count(0, sill - 40, 1280, sill + 10, brown);
    for (MeshRenderer* r : w.engine.all<MeshRenderer>())
        if (r->commonMaterial()) r->commonMaterial()->mud = 1.0f;
    w.frames(2);
    w.save("vehicle_mud.png");
    const int lowAfter = w.count(0, sill - 40, 1280, sill + 10, brown);
    EXPECT_GT(lowAfter, lowBefore + 3000) << "the sills under mud";
    EXPECT_LT(w.count(0, roof - 10, 1280, roof + 10, brown), 200) << "the roof stays clean";
}

TEST(LooksWindow, TheRoadsEdgeRunsSmoothAcrossTheScreensMiddle) {
    OFFROAD_NEED_DISPLAY();
    WindowWorld w;
    ASSERT_TRUE(w.host->ok());
    loadLevelOne(w);
    w.frames(2);
    // Hide what stands on the road, so only road and ground meet along the rows.
    showOnlyTheGround(w);
    w.frames(2);
    w.save("road.png");
    // In each row around the middle of the screen, the road's left edge: going left from the centre,
    // the first run of pixels where the green of the grass wins over the brown of the road.
    auto grass = [&](int x, int y) {
        glm::ivec3 p = w.pixel(x, y);
        return p.g > p.r;
    };
    std::vector<int> edge;
    for (int y = 330; y < 450; ++y) {
        int x = 640;
        while (x > 6 && !(grass(x, y) && grass(x - 2, y) && grass(x - 4, y) && grass(x - 6, y)))
            --x;
        edge.push_back(x);
    }
    // The edge leans across the rows as the road goes into the distance; a jag is a row whose step
    // departs from the rows around it.
    int largest = 0;
    for (std::size_t i = 2; i + 2 < edge.size(); ++i) {
        int step = edge[i] - edge[i - 1];
        int around = (edge[i + 2] - edge[i - 2]) / 4;
        largest = std::max(largest, std::abs(step - around));
    }
    EXPECT_GT(edge.front(), 6) << "the road has an edge left of the centre";
    EXPECT_GT(edge.back(), 6);
    // Measured on level 1's first frame: the largest departure is 2 pixels (the soft blend into the
    // grass); a saw-tooth or a ragged edge steps by 10 and more.
    EXPECT_LE(largest, 4) << "a jag in the road's edge: " << ::testing::PrintToString(edge);
}

// At the lowest detail (Low's) the road still shows its ruts: across a row in front of the camera,
// the road's pixels dip darker in bands instead of lying one flat colour.
TEST(LooksWindow, TheRoadKeepsItsRutsWithoutDetailLayers) {
    OFFROAD_NEED_DISPLAY();
    WindowWorld w;
    ASSERT_TRUE(w.host->ok());
    loadLevelOne(w);
    w.frames(1);
    RenderSettings& rs = w.engine.renderSettings();
    rs.shaderDetail = 0;
    rs.shadowMapSize = 0;
    rs.msaaSamples = 0;
    rs.smoothEdges = false;
    showOnlyTheGround(w);
    w.frames(2);
    w.save("road_low.png");
    // The road's stretch of the row: brown, more red than green, either way from the middle.
    const int y = 560;
    auto road = [&](int x) {
        glm::ivec3 p = w.pixel(x, y);
        return p.r > p.g + 5;
    };
    int x0 = 640, x1 = 640;
    while (x0 > 0 && road(x0 - 1))
        --x0;
    while (x1 < 1279 && road(x1 + 1))
        ++x1;
    ASSERT_GT(x1 - x0, 300) << "the road lies across the row";
    std::vector<float> b;
    for (int x = x0 + 10; x < x1 - 10; ++x)
        b.push_back(brightness(w.pixel(x, y)));
    std::vector<float> sorted = b;
    std::sort(sorted.begin(), sorted.end());
    const float median = sorted[sorted.size() / 2];
    // Dark bands: runs of pixels well below the road's usual brightness.
    int bands = 0;
    bool inBand = false;
    for (float v : b) {
        bool dark = v < median * 0.88f;
        bands += dark && !inBand;
        inBand = dark;
    }
    EXPECT_GE(bands, 3) << "the ruts of both lanes show (median " << median << ")";
}

TEST(LooksWindow, TheEdgePassSoftensASlantedEdgeAndLeavesFlatAreasAlone) {
    OFFROAD_NEED_DISPLAY();
    // A flat black card turned 20 degrees on a white background: without anti-aliasing its edges
    // are pure steps of black and white; the edge pass puts greys along them.
    auto greys = [](bool smooth, glm::ivec3& corner) {
        WindowWorld w;
        EXPECT_TRUE(w.host->ok());
        Scene& s = w.engine.activeScene();
        RenderSettings& rs = w.engine.renderSettings();
        rs.msaaSamples = 0;
        rs.smoothEdges = smooth;
        Camera& cam = viewCamera(s, {0, 0, -10}, {0, 0, 0});
        cam.backdrop = Backdrop::Colour;
        cam.backgroundColor = {1, 1, 1, 1};
        MeshRenderer& card = solid(s, "Card", Mesh::box({3, 3, 0.1f}), {0, 0, 0}, {0, 0, 0, 1});
        card.commonMaterial()->shader = "unlit";
        card.transform().setRotation(Transform::fromEuler({0, 0, 20}));
        w.frames(2);
        int n = 0;
        for (int y = 0; y < 720; ++y)
            for (int x = 0; x < 1280; ++x) {
                float b = brightness(w.pixel(x, y));
                n += b > 30.0f && b < 225.0f;
            }
        corner = w.pixel(20, 20);
        return n;
    };
    glm::ivec3 plainCorner, smoothCorner;
    int plain = greys(false, plainCorner), smooth = greys(true, smoothCorner);
    EXPECT_LT(plain, 30) << "a flat card without anti-aliasing has no greys";
    EXPECT_GT(smooth, 400) << "the card's edges are a few hundred pixels long";
    EXPECT_EQ(smoothCorner, plainCorner) << "the background far from any edge is untouched";
}

TEST(LooksWindow, AMorningSkyAndADuskSkyDiffer) {
    OFFROAD_NEED_DISPLAY();
    auto skyAt = [](float hour) {
        WindowWorld w;
        EXPECT_TRUE(w.host->ok());
        Scene& s = w.engine.activeScene();
        data::LevelLook look;
        look.hour = hour;
        look.cloudCover = 0.0f;
        SceneLight::apply(w.engine.renderSettings(), look);
        // Looking towards the west, a little above the horizon.
        viewCamera(s, {0, 2, 0}, {-100, 12, 0}).backdrop = Backdrop::Sky;
        w.frames(2);
        glm::vec3 sum(0.0f);
        for (int y = 200; y < 400; y += 4)
            for (int x = 0; x < 1280; x += 8)
                sum += glm::vec3(w.pixel(x, y));
        return sum / float(50 * 160);
    };
    glm::vec3 morning = skyAt(8.0f), dusk = skyAt(19.5f);
    EXPECT_GT(glm::length(morning - dusk), 40.0f) << "the two skies look alike";
    EXPECT_GT(dusk.r / dusk.b, morning.r / morning.b + 0.3f) << "the dusk sky is the redder one";
}

TEST(LooksWindow, TheMountainsShowRockAndSnowAndTheGarageItsVehicle) {
    OFFROAD_NEED_DISPLAY();
    {
        LockingManagementMountain::LevelNumberM = 15;
        WindowWorld w;
        ASSERT_TRUE(w.host->ok());
        replay::registerRecordedGame(w.engine);
        w.engine.loadSceneNow(content::ChallengeScene);
        w.frames(3);
        w.save("mountains.png");
        // Grey rock and white snow on the slopes above the horizon's haze.
        int grey = w.count(0, 100, 1280, 500, [](glm::ivec3 p) {
            return std::abs(p.r - p.g) < 14 && std::abs(p.g - p.b) < 18 && p.r > 70;
        });
        EXPECT_GT(grey, 1280 * 400 / 20);
    }
    {
        WindowWorld w;
        ASSERT_TRUE(w.host->ok());
        replay::registerRecordedGame(w.engine);
        w.engine.loadSceneNow(content::ShowroomScene);
        w.frames(4);
        w.save("garage.png");
        // The vehicle on its stand: pixels in the middle that are neither floor nor sky.
        std::vector<unsigned char> first = w.host->capture();
        for (MeshRenderer* r : w.engine.all<MeshRenderer>())
            if (r->commonMaterial() && r->commonMaterial()->group == DrawGroup::Vehicle) r->setEnabled(false);
        w.frames(2);
        int changed = 0;
        for (int y = 200; y < 600; ++y)
            for (int x = 300; x < 980; ++x)
                changed +=
                    !near(w.pixel(x, y),
                          {first[(std::size_t(y) * 1280 + x) * 4], first[(std::size_t(y) * 1280 + x) * 4 + 1],
                           first[(std::size_t(y) * 1280 + x) * 4 + 2]},
                          20);
        EXPECT_GT(changed, 10000) << "the vehicle shows in the garage";
    }
}

TEST(LooksWindow, HeadAndTailLightsGlowOnceTheLevelsLightsAreOn) {
    OFFROAD_NEED_DISPLAY();
    auto lampPixels = [](bool lightsOn) {
        WindowWorld w;
        EXPECT_TRUE(w.host->ok());
        Scene& s = w.engine.activeScene();
        w.engine.renderSettings().sky.lightsOn = lightsOn;
        Camera& cam = viewCamera(s, {0, 1.0f, 9}, {0, 0.8f, 0}); // in front of the vehicle
        cam.backdrop = Backdrop::Colour;
        cam.backgroundColor = {0, 0, 0, 1};
        content::buildVehicleModel(s, nullptr, 4);
        w.frames(2);
        return w.count(0, 0, 1280, 720, [](glm::ivec3 p) { return p.r > 235 && p.g > 220 && p.b > 170; });
    };
    int day = lampPixels(false), dusk = lampPixels(true);
    EXPECT_GT(dusk, 200) << "head lights glowing at dusk";
    EXPECT_GT(dusk, day * 3 + 100) << "by day they are only glass";
}

// The edge of the world reads as a mountain range from the routes, not as a wall: from points along
// both scenes' routes, looking towards the nearest edge, the ground's skyline (the ground drawn
// alone) rises into peaks and falls into saddles instead of running straight like a wall's top.
TEST(LooksWindow, FromEveryRouteTheWorldsEdgeRisesIntoPeaksAndSaddles) {
    OFFROAD_NEED_DISPLAY();
    const struct {
        int level;
        const char* scene;
        content::DrivingKind kind;
    } scenes[] = {{1, content::GamePlayScene, content::DrivingKind::Hills},
                  {15, content::ChallengeScene, content::DrivingKind::Mountains}};
    for (const auto& sc : scenes) {
        LockingManagementMountain::LevelNumberM = sc.level;
        WindowWorld w;
        ASSERT_TRUE(w.host->ok());
        replay::registerRecordedGame(w.engine);
        w.engine.loadSceneNow(sc.scene);
        w.frames(1);
        RenderSettings& rs = w.engine.renderSettings();
        rs.passes = PassTerrain | PassRoad;
        rs.msaaSamples = 0;
        rs.smoothEdges = false;
        Camera* cam = Camera::main(w.engine);
        ASSERT_NE(cam, nullptr);
        if (auto* follow = cam->object().getComponent<VehicleCamera>()) follow->setEnabled(false);
        cam->backdrop = Backdrop::Colour;
        cam->backgroundColor = {1, 0, 1, 1};
        cam->fieldOfView = 80.0f;
        const content::Track& t = content::groundFor(sc.kind, sc.level);
        const float half = t.settings.terrainSize * 0.5f;
        int looked = 0;
        for (int i = 0; i < t.count(); i += 8) {
            const glm::vec3 p = t.waypoints[std::size_t(i)] + glm::vec3(0, 2.5f, 0);
            // The nearest edge.
            const glm::vec3 ways[] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
            glm::vec3 way = ways[0];
            float best = 1e9f;
            for (glm::vec3 d : ways) {
                float e = half - glm::dot(glm::vec2(p.x, p.z), glm::vec2(d.x, d.z));
                if (e < best) best = e, way = d;
            }
            cam->object().transform().setPosition(p);
            cam->object().transform().lookAt(p + way * 100.0f + glm::vec3(0, 30.0f, 0));
            w.frames(1);
            // The skyline: the first row from the top that is ground, every 8th column.
            std::vector<float> xs, ys;
            int atTop = 0;
            for (int x = 0; x < 1280; x += 8) {
                int y = 0;
                while (y < 720 && near(w.pixel(x, y), {255, 0, 255}, 30))
                    ++y;
                if (y == 0) ++atTop;
                if (y > 0 && y < 720) xs.push_back(float(x)), ys.push_back(float(y));
            }
            if (atTop > 40 || xs.size() < 100) continue; // the skyline is out of the view here
            ++looked;
            // How far the skyline strays from the straight line that fits it best.
            float n = float(xs.size()), sx = 0, sy = 0, sxx = 0, sxy = 0;
            for (std::size_t k = 0; k < xs.size(); ++k)
                sx += xs[k], sy += ys[k], sxx += xs[k] * xs[k], sxy += xs[k] * ys[k];
            float slope = (n * sxy - sx * sy) / (n * sxx - sx * sx), at0 = (sy - slope * sx) / n;
            float strays = 0;
            for (std::size_t k = 0; k < xs.size(); ++k)
                strays = std::max(strays, std::abs(ys[k] - (at0 + slope * xs[k])));
            EXPECT_GT(strays, 25.0f) << "level " << sc.level << ", waypoint " << i
                                     << ": the edge's skyline runs straight like a wall's top";
            if (strays <= 25.0f)
                w.save("edge_wall_" + std::to_string(sc.level) + "_" + std::to_string(i) + ".png");
        }
        EXPECT_GT(looked, t.count() / 16) << "level " << sc.level << ": the skyline was seldom in view";
    }
}
