// The guide and the looks of the levels in a real window, read back pixel by pixel: the map draws
// the route and its vehicle marker moves, the arrow points where the checkpoint is on screen, and
// levels at different times of day have different skies. Writes the levels' and the HUD's
// screenshots.
#include "LevelWindow.h"
#include "content/LevelRun.h"
#include "content/Levels.h"
#include "data/LevelTable.h"
#include "platform/engine/desktop/DesktopHost.h"
#include "platform/render/desktop/GlRenderer.h"
#include "platform/ui/desktop/ImGuiUi.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/window/desktop/GraphicsQuality.h"
#include "play/ChekpointHandler.h"
#include "play/HudGuide.h"

#include <cmath>

using namespace eng;

namespace {

struct HudWindow : LevelWindow {
    using LevelWindow::LevelWindow;

    // The mean position of the pixels in a rect for which `pred` holds; count in `n`.
    template <class P> glm::vec2 centroid(int x0, int y0, int x1, int y1, P pred, int& n) const {
        glm::vec2 sum(0.0f);
        n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (pred(pixel(x, y))) {
                    sum += glm::vec2(x, y);
                    ++n;
                }
        return n ? sum / float(n) : sum;
    }
    glm::vec3 mean(int x0, int y0, int x1, int y1) const {
        glm::vec3 sum(0.0f);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                sum += glm::vec3(pixel(x, y));
        return sum / float((x1 - x0) * (y1 - y0));
    }
};

// The map's rect on a 1280x720 window: 200 pixels square, its centre 115 from the right, 205 down.
constexpr int kMapX0 = 1065, kMapY0 = 105, kMapX1 = 1265, kMapY1 = 305;

bool stretchYellow(glm::ivec3 p) {
    return p.r > 200 && p.g > 150 && p.g < 230 && p.b < 90;
}
bool markerRed(glm::ivec3 p) {
    return p.r > 200 && p.g < 90 && p.b < 100;
}

} // namespace

TEST(LevelHudWindow, TheMapDrawsTheRouteAndTheVehicleMarkerMoves) {
    OFFROAD_NEED_DISPLAY();
    HudWindow w(8);
    ASSERT_TRUE(w.host->ok());
    w.frames(2);
    ASSERT_EQ(w.host->captureWidth(), 1280);
    int yellow = w.count(kMapX0, kMapY0, kMapX1, kMapY1, stretchYellow);
    EXPECT_GT(yellow, 400) << "the level's stretch of the route is drawn";
    int n = 0;
    glm::vec2 before = w.centroid(kMapX0, kMapY0, kMapX1, kMapY1, markerRed, n);
    ASSERT_GT(n, 10) << "the vehicle's marker";
    ASSERT_TRUE(content::engageAutopilot(w.engine, 8));
    for (int i = 0; i < 80; ++i)
        w.host->step(1.0f / 20.0f, i == 79);
    glm::vec2 after = w.centroid(kMapX0, kMapY0, kMapX1, kMapY1, markerRed, n);
    ASSERT_GT(n, 10);
    EXPECT_GT(glm::distance(before, after), 3.0f) << "the marker moved with the vehicle";
    w.save("hud.png");
}

// The HUD's arrow, at the top in the middle, points the way the gate lies from the camera's heading:
// with the vehicle turned, up the screen for a far gate ahead, right for a gate on the right, left
// for one on the left and down for one behind.
TEST(LevelHudWindow, TheArrowAtTheTopPointsTheWayTheCheckpointLies) {
    OFFROAD_NEED_DISPLAY();
    const struct {
        float turn; // degrees the vehicle faces to the right of the gate
        glm::vec2 way;
        const char* says;
    } cases[] = {{0.0f, {0, -1}, "up for a far gate ahead"},
                 {-90.0f, {1, 0}, "right for a gate on the right"},
                 {90.0f, {-1, 0}, "left for a gate on the left"},
                 {180.0f, {0, 1}, "down for a gate behind"}};
    HudWindow w(3);
    ASSERT_TRUE(w.host->ok());
    w.frames(1);
    const content::Track& t = content::groundFor(content::DrivingKind::Hills, 3);
    const int first = data::findLevel(3)->firstWaypoint;
    auto* car = w.engine.first<VehicleController>();
    ASSERT_NE(car, nullptr);
    const glm::vec3 start = t.before(first, 90.0f, 0.8f);
    const glm::vec3 d = t.waypoints[first] - start;
    for (const auto& c : cases) {
        car->placeAt(start, glm::angleAxis(std::atan2(d.x, d.z) - glm::radians(c.turn), glm::vec3(0, 1, 0)));
        // The camera swings round after the vehicle; only the last frame needs drawing.
        for (int i = 0; i < 120; ++i)
            w.engine.frame(1.0f / 60.0f);
        w.frames(1);
        if (c.turn == 180.0f) w.save("hud_arrow.png");
        HudGuide& guide = *w.engine.first<HudGuide>();
        ASSERT_TRUE(guide.arrowShown()) << c.says;
        // The arrow's panel: 72 px square, centred 196 px from the top.
        const int x0 = 640 - 36, y0 = 196 - 36, x1 = 640 + 36, y1 = 196 + 36;
        int heads = 0, shafts = 0;
        glm::vec2 head = w.centroid(
            x0, y0, x1, y1, [](glm::ivec3 p) { return p.r > 200 && p.g > 160 && p.b < 120; }, heads);
        glm::vec2 shaft = w.centroid(
            x0, y0, x1, y1, [](glm::ivec3 p) { return p.r > 160 && p.g > 170 && p.b > 190; }, shafts);
        ASSERT_GT(heads, 40) << c.says << ": the arrow's head is drawn";
        ASSERT_GT(shafts, 40) << c.says << ": the arrow's shaft is drawn";
        glm::vec2 drawn = head - shaft;
        ASSERT_GT(glm::length(drawn), 2.0f);
        EXPECT_GT(glm::dot(glm::normalize(drawn), c.way), std::cos(glm::radians(30.0f)))
            << c.says << ": drawn " << drawn.x << "," << drawn.y;
    }
}

// Low drops shadows, far plants and reflections, but the vehicle keeps its livery: the first
// vehicle's orange stripes show on it from the chase camera.
TEST(LevelHudWindow, AtLowTheVehicleKeepsItsLivery) {
    OFFROAD_NEED_DISPLAY();
    HudWindow w(1);
    ASSERT_TRUE(w.host->ok());
    Log log;
    desktop::applyGraphicsQuality(w.engine.renderSettings(), int(desktop::GraphicsQuality::Low), log);
    w.frames(2);
    w.save("level1_low.png");
    int orange = w.count(500, 330, 780, 620, [](glm::ivec3 p) {
        return p.r > 180 && p.g > 70 && p.g < 170 && p.b < 70 && p.r > p.g + 60;
    });
    EXPECT_GT(orange, 150) << "the livery's stripes on the vehicle";
}

TEST(LevelHudWindow, AMorningAndADuskLevelHaveDifferentSkies) {
    OFFROAD_NEED_DISPLAY();
    auto skyOf = [](int level, const char* screenshot) {
        HudWindow w(level);
        EXPECT_TRUE(w.host->ok());
        w.frames(2);
        w.save(screenshot);
        // Between the coin counter and the clock, at the top: sky in every level's first view.
        return w.mean(300, 0, 460, 10);
    };
    glm::vec3 morning = skyOf(2, "level2_morning.png");
    glm::vec3 dusk = skyOf(12, "level12_dusk.png");
    float difference =
        std::abs(morning.r - dusk.r) + std::abs(morning.g - dusk.g) + std::abs(morning.b - dusk.b);
    EXPECT_GT(difference, 60.0f) << "morning " << morning.r << "," << morning.g << "," << morning.b
                                 << " dusk " << dusk.r << "," << dusk.g << "," << dusk.b;
    EXPECT_GT(morning.b - morning.r, dusk.b - dusk.r) << "the morning sky is the bluer";
}

TEST(LevelHudWindow, MountainLevelsScreenshots) {
    OFFROAD_NEED_DISPLAY();
    for (auto [level, name] : {std::pair{16, "level16_pines.png"}, std::pair{27, "level27_snow.png"}}) {
        HudWindow w(level);
        ASSERT_TRUE(w.host->ok());
        w.frames(2);
        w.save(name);
    }
}

// A won level's panel says how it went: its result lines are drawn on it.
TEST(LevelHudWindow, TheCompletePanelShowsTheResult) {
    OFFROAD_NEED_DISPLAY();
    HudWindow w(1);
    ASSERT_TRUE(w.host->ok());
    w.frames(1);
    // Driven to the end and past the end's loading overlay without drawing, which would take minutes.
    w.engine.setPresenter(nullptr);
    ASSERT_TRUE(content::driveLevel(w.engine, 1, 120).won);
    w.engine.runGameSeconds(3.0);
    w.engine.setPresenter(&w.host->renderer());
    w.frames(2);
    ASSERT_NE(w.engine.findObject("LevelCompletPanel"), nullptr);
    ASSERT_EQ(w.engine.findObject("LoadingSplash"), nullptr);
    // The time and medal line in its pale yellow, at its rect (520x34, 128 above the middle).
    const int lit = w.count(380, 215, 900, 249, [](glm::ivec3 p) { return near(p, {255, 230, 128}, 40); });
    EXPECT_GT(lit, 150) << "the result line is drawn";
    // The checkpoints and coins lines in white below it.
    const int white =
        w.count(380, 275, 900, 327, [](glm::ivec3 p) { return p.r > 220 && p.g > 220 && p.b > 220; });
    EXPECT_GT(white, 200) << "the checkpoints and coins lines are drawn";
    w.save("level_complete.png");
}

// F10's line about the graphics quality shows off the HUD's clocks, counts, map and speed.
TEST(LevelHudWindow, TheGraphicsQualityLineLeavesTheClocksClear) {
    OFFROAD_NEED_DISPLAY();
    HudWindow w(1);
    ASSERT_TRUE(w.host->ok());
    w.pushKey(SDL_SCANCODE_F10, true);
    w.frames(2);
    ASSERT_FALSE(w.host->ui().flashText().empty());
    w.save("hud_quality_line.png");
    const ImVec2 screen(float(w.host->captureWidth()), float(w.host->captureHeight()));
    ImVec2 fa, fb;
    desktop::ImGuiUi::place(desktop::ImGuiUi::flashRect(), screen, fa, fb);
    for (const char* name : {"ClockBack", "TimerTex", "TimerText", "GuideBack", "TimeDrivenText",
                             "CheckpointText", "Minimap", "SpeedBack", "CoinsBack"}) {
        SceneObject* o = w.engine.findObject(name);
        ASSERT_NE(o, nullptr) << name;
        ImVec2 a, b;
        desktop::ImGuiUi::place(o->getComponent<UiElement>()->rect, screen, a, b);
        EXPECT_FALSE(a.x < fb.x && fa.x < b.x && a.y < fb.y && fa.y < b.y) << "the line covers " << name;
    }
}
