// Plants and what the wheels do to the ground, read back from real frames: the sky shows between a
// tree's leaves, a spring level's leaves are green where an autumn level's turn, dust rises behind a
// car driving on grass and not from one standing, clods fly behind a car on mud and not on the
// road, and the struts stretch as the wheels hang.
#include "LevelWindow.h"
#include "content/LevelRun.h"
#include "content/Levels.h"
#include "content/SpringStruts.h"
#include "content/TyreMarks.h"
#include "content/WheelSpray.h"
#include "data/LevelTable.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderWalk.h"
#include "platform/vehicle/VehicleCamera.h"
#include "platform/vehicle/VehicleController.h"
#include "track/HitGround.h"

#include <algorithm>
#include <cmath>

using namespace eng;

namespace {

const glm::ivec3 kMagenta{255, 0, 255};

// Pixels in which two captures of the same size differ by more than `tolerance` in any channel,
// in the rows [y0, y1).
int differing(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int width, int y0,
              int y1, int tolerance = 10) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < width; ++x) {
            std::size_t i = (std::size_t(y) * width + x) * 4;
            if (std::abs(a[i] - b[i]) > tolerance || std::abs(a[i + 1] - b[i + 1]) > tolerance ||
                std::abs(a[i + 2] - b[i + 2]) > tolerance)
                ++n;
        }
    return n;
}

struct NatureWindow : LevelWindow {
    using LevelWindow::LevelWindow;

    // Pixels that differ between the same instant drawn with the effects and without them.
    int effectsShown() {
        RenderSettings& rs = engine.renderSettings();
        rs.passes = PassAll;
        host->step(0.0f, true);
        auto with = host->capture();
        rs.passes = PassAll & ~PassEffects;
        host->step(0.0f, true);
        auto without = host->capture();
        rs.passes = PassAll;
        return differing(with, without, host->captureWidth(), 0, host->captureHeight(), 6);
    }

    // Only the plants named `name` drawn, against a magenta sky no surface has.
    void showOnly(const std::string& name) {
        for (MeshRenderer* r : engine.all<MeshRenderer>())
            r->setEnabled(r->object().name == name);
        camera().backdrop = Backdrop::Colour;
        camera().backgroundColor = {1, 0, 1, 1};
        engine.renderSettings().passes = PassAll & ~PassUi;
    }
    glm::ivec2 screen(glm::vec3 p) { return glm::ivec2(onScreen(p).value_or(glm::vec2(-1.0f))); }
    // Mean colour of what is drawn (not the sky) over the whole frame; black when nothing is.
    glm::vec3 meanDrawn() {
        glm::dvec3 sum(0.0);
        long n = 0;
        for (int y = 0; y < 720; ++y)
            for (int x = 0; x < 1280; ++x) {
                glm::ivec3 p = pixel(x, y);
                if (near(p, kMagenta, 40)) continue;
                sum += glm::dvec3(p);
                ++n;
            }
        return n ? glm::vec3(sum / double(n)) : glm::vec3(0.0f);
    }
};

} // namespace

TEST(NatureWindow, TheSkyShowsBetweenTheLeavesOfATree) {
    OFFROAD_NEED_DISPLAY();
    NatureWindow w(1);
    ASSERT_TRUE(w.host->ok());
    MeshRenderer* tree = nullptr;
    for (MeshRenderer* r : w.engine.all<MeshRenderer>())
        if (r->object().name == "Broadleaf") tree = r;
    ASSERT_NE(tree, nullptr);
    w.showOnly("Broadleaf");
    for (MeshRenderer* r : w.engine.all<MeshRenderer>())
        if (r != tree) r->setEnabled(false);
    // From the side, level with the crown, so the crown fills the middle of the view.
    w.engine.first<VehicleCamera>()->setEnabled(false);
    renderwalk::Sphere b = renderwalk::worldBounds(*tree);
    const glm::vec3 crown = b.centre + glm::vec3(0, b.radius * 0.3f, 0);
    Transform& cam = w.camera().transform();
    cam.setPosition(crown + glm::vec3(b.radius * 1.6f, 0, 0));
    cam.lookAt(crown);
    w.frames(2);
    w.save("nature_leaf_cards.png");
    // Across the crown, row by row between its outermost leaves: how much of it is sky. Solid cards
    // leave only the gaps between them (about 2 %); cut-out leaves let the sky through every card
    // (about 10 %).
    long span = 0, sky = 0;
    for (int y = 0; y < 720; ++y) {
        int left = -1, right = -1;
        for (int x = 0; x < 1280; ++x)
            if (!near(w.pixel(x, y), kMagenta, 40)) {
                if (left < 0) left = x;
                right = x;
            }
        for (int x = left; left >= 0 && x <= right; ++x) {
            ++span;
            if (near(w.pixel(x, y), kMagenta, 40)) ++sky;
        }
    }
    std::printf("across the crown: %ld sky pixels of %ld\n", sky, span);
    EXPECT_GT(span, 20000) << "the crown is there";
    EXPECT_GT(sky * 100, span * 6) << "the sky shows through it: its cards are cut out, not solid";
}

TEST(NatureWindow, ASpringLevelsLeavesAreGreenAndAnAutumnLevelsTurn) {
    OFFROAD_NEED_DISPLAY();
    struct Case {
        int level;
        bool autumn;
    };
    // Both on the hills, by daylight: the spring morning of level 4 and the autumn overcast of 13.
    for (Case c : {Case{4, false}, Case{13, true}}) {
        SCOPED_TRACE(c.level);
        NatureWindow w(c.level);
        ASSERT_TRUE(w.host->ok());
        w.save(c.autumn ? "level13_autumn.png" : "level4_spring.png");
        w.showOnly("Broadleaf");
        w.frames(2);
        w.save("nature_leaves_level_" + std::to_string(c.level) + ".png");
        const glm::vec3 mean = w.meanDrawn();
        std::printf("level %d: leaves' mean colour %.0f %.0f %.0f\n", c.level, mean.r, mean.g, mean.b);
        ASSERT_GT(mean.r + mean.g + mean.b, 30.0f) << "trees in view";
        if (c.autumn)
            EXPECT_GT(mean.r, mean.g + 30.0f) << "red and gold";
        else
            EXPECT_GT(mean.g, mean.r) << "green";
    }
}

TEST(NatureWindow, DustRisesBehindACarDrivingOnGrassAndNotFromOneStandingStill) {
    OFFROAD_NEED_DISPLAY();
    NatureWindow w(29);
    ASSERT_TRUE(w.host->ok());
    auto* car = w.engine.first<VehicleController>();
    ASSERT_NE(car, nullptr);
    auto* spray = car->object().getComponent<content::WheelSpray>();
    ASSERT_NE(spray, nullptr);
    spray->surfaceAt = [](glm::vec3) { return content::Surface::Grass; };
    // The marks are effects too; this is about the dust alone.
    if (auto* marks = car->object().getComponent<content::TyreMarks>()) marks->setEnabled(false);
    // Dust flies in drawn frames (the renderer moves it); standing on the start for half a second.
    w.frames(30);
    EXPECT_EQ(w.effectsShown(), 0) << "no dust from a car standing still";
    // Full throttle without drawing (the window's own input would take the axes), then a few drawn
    // frames rolling on.
    for (int i = 0; i < 150; ++i) {
        w.engine.input().vehicle() = {0.0f, 1.0f, 0.0f, false};
        w.engine.frame(1.0f / 60.0f);
    }
    w.frames(20);
    ASSERT_GT(car->speed(), 6.0f);
    w.save("nature_dust_on_grass.png");
    EXPECT_GT(w.effectsShown(), 300) << "dust behind the car on grass";
}

// Clods fly behind a car driving on mud, none from one standing still on it, and none behind a car
// driving on the road.
TEST(NatureWindow, ClodsFlyBehindACarDrivingOnMudAndNotOnTheRoad) {
    OFFROAD_NEED_DISPLAY();
    struct Case {
        const char* ground;
        content::Surface surface;
        bool clods;
    };
    for (Case c : {Case{"mud", content::Surface::Mud, true}, Case{"road", content::Surface::Road, false}}) {
        SCOPED_TRACE(c.ground);
        NatureWindow w(29);
        ASSERT_TRUE(w.host->ok());
        auto* car = w.engine.first<VehicleController>();
        ASSERT_NE(car, nullptr);
        auto* spray = car->object().getComponent<content::WheelSpray>();
        auto* dust = car->object().getComponent<HitGround>();
        ASSERT_TRUE(spray && dust);
        const content::Surface ground = c.surface;
        spray->surfaceAt = [ground](glm::vec3) { return ground; };
        // The clods alone: no dust, no marks.
        dust->setEnabled(false);
        for (auto& fx : dust->dustFx)
            if (auto* ps = fx ? fx->getComponent<ParticleSystem>() : nullptr) ps->stop();
        if (auto* marks = car->object().getComponent<content::TyreMarks>()) marks->setEnabled(false);
        w.frames(30);
        EXPECT_EQ(w.effectsShown(), 0) << "nothing from a car standing still";
        for (int i = 0; i < 150; ++i) {
            w.engine.input().vehicle() = {0.0f, 1.0f, 0.0f, false};
            w.engine.frame(1.0f / 60.0f);
        }
        w.frames(20);
        ASSERT_GT(car->speed(), 6.0f);
        if (c.clods)
            EXPECT_GT(w.effectsShown(), 300) << "clods behind the car";
        else
            EXPECT_EQ(w.effectsShown(), 0) << "no clods";
    }
}

// Tyre marks lie on soft ground behind a car that drove over it and are still there seconds after
// it stopped; a car that only stood leaves none. On the garage drive and on a level's own ground.
TEST(NatureWindow, TyreMarksStayOnSoftGroundAfterTheCarHasPassed) {
    OFFROAD_NEED_DISPLAY();
    for (int level : {29, 3}) {
        SCOPED_TRACE("level " + std::to_string(level));
        NatureWindow w(level);
        ASSERT_TRUE(w.host->ok());
        auto* car = w.engine.first<VehicleController>();
        ASSERT_NE(car, nullptr);
        auto* marks = car->object().getComponent<content::TyreMarks>();
        auto* spray = car->object().getComponent<content::WheelSpray>();
        auto* dust = car->object().getComponent<HitGround>();
        ASSERT_TRUE(marks && spray && dust);
        // The marks alone: no dust, no clods.
        marks->surfaceAt = [](glm::vec3) { return content::Surface::Mud; };
        // Off the road, on the ground itself (the road's own surface is drawn over the ground's),
        // heading the way the road runs.
        const content::Track& t = content::groundFor(data::findLevel(level)->kind, level);
        const int from = 2;
        const glm::vec3 at = t.beside(from, 12.0f), d = t.waypoints[from + 1] - t.waypoints[from];
        car->placeAt(at + glm::vec3(0, 0.3f, 0), glm::angleAxis(std::atan2(d.x, d.z), glm::vec3(0, 1, 0)));
        spray->setEnabled(false);
        dust->setEnabled(false);
        for (auto& fx : dust->dustFx)
            if (auto* ps = fx ? fx->getComponent<ParticleSystem>() : nullptr) ps->stop();
        w.frames(30);
        EXPECT_EQ(w.effectsShown(), 0) << "no marks from a car standing still";
        // Two seconds rolling on, then three on the brakes, without drawing (the window's own input
        // would take the axes).
        for (int i = 0; i < 120; ++i) {
            w.engine.input().vehicle() = {0.0f, 1.0f, 0.0f, false};
            w.engine.frame(1.0f / 60.0f);
        }
        ASSERT_GT(car->speed(), 4.0f);
        ASSERT_GT(marks->segments(), 10u);
        for (int i = 0; i < 180; ++i) {
            w.engine.input().vehicle() = {0.0f, 0.0f, 1.0f, false};
            w.engine.frame(1.0f / 60.0f);
        }
        w.frames(2);
        w.save("nature_tyre_marks_" + std::to_string(level) + ".png");
        EXPECT_GT(w.effectsShown(), 300) << "marks behind the car three seconds on";
    }
}

TEST(NatureWindow, TheStrutsStretchAsTheWheelsHangInTheAir) {
    OFFROAD_NEED_DISPLAY();
    NatureWindow w(29);
    ASSERT_TRUE(w.host->ok());
    auto* car = w.engine.first<VehicleController>();
    ASSERT_NE(car, nullptr);
    auto* struts = car->object().getComponent<content::SpringStruts>();
    ASSERT_NE(struts, nullptr);
    ASSERT_EQ(struts->struts.size(), 4u);
    w.frames(2);
    const float resting = struts->length(0);
    // Lifted clear of the ground: the springs let the wheels down to their full length.
    Transform& t = car->object().transform();
    t.setPosition(t.position() + glm::vec3(0, 4, 0));
    car->object().getComponent<Rigidbody>()->setVelocity(glm::vec3(0));
    EXPECT_TRUE(w.until([&] { return struts->length(0) > resting + 0.05f; }, 30))
        << "resting " << resting << " m, now " << struts->length(0) << " m";
    // Back on the ground they close up again under the weight.
    EXPECT_TRUE(w.until([&] { return std::abs(struts->length(0) - resting) < 0.03f; }, 300))
        << "resting " << resting << " m, now " << struts->length(0) << " m";
}
