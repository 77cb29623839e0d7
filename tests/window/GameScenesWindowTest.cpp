// The game's own scenes in a real window. Parts that wait for content still to come skip with a
// note instead of failing; they run as soon as the scenes have what they look for.
#include "../content/KeyPlayer.h"
#include "WindowWorld.h"
#include "content/Scenes.h"
#include "data/VehicleCatalogue.h"
#include "garage/VehicleSwitch.h"
#include "menus/LockingManagementMountain.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/desktop/GlRenderer.h"
#include "platform/ui/Ui.h"
#include "platform/ui/desktop/ImGuiUi.h"
#include "platform/vehicle/VehicleCamera.h"
#include "play/HudGuide.h"
#include "replay/RecordedGame.h"

#include <algorithm>

using namespace eng;
using eng::desktop::ImGuiUi;

namespace {

struct GameWindow : WindowWorld {
    explicit GameWindow(const char* scene, const std::function<void(PrefsStore&)>& saved = {}) {
        replay::registerRecordedGame(engine);
        if (saved) saved(engine.prefs());
        engine.loadSceneNow(scene);
    }
    // Share of the pixels in a rect within `tolerance` of a colour.
    float share(ImVec2 a, ImVec2 b, glm::ivec3 color, int tolerance) const {
        int x0 = std::max(0, int(a.x)), y0 = std::max(0, int(a.y));
        int x1 = std::min(host->captureWidth(), int(b.x)), y1 = std::min(host->captureHeight(), int(b.y));
        if (x1 <= x0 || y1 <= y0) return 0;
        int n = count(x0, y0, x1, y1, [&](glm::ivec3 p) { return near(p, color, tolerance); });
        return float(n) / float((x1 - x0) * (y1 - y0));
    }
    // Pixels that differ from another capture by more than a little.
    int changed(const std::vector<unsigned char>& before, int x0, int y0, int x1, int y1) const {
        int n = 0;
        const auto& now = host->capture();
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                std::size_t i = (std::size_t(y) * host->captureWidth() + x) * 4;
                int d = std::abs(now[i] - before[i]) + std::abs(now[i + 1] - before[i + 1]) +
                        std::abs(now[i + 2] - before[i + 2]);
                n += d > 24;
            }
        return n;
    }
    void tap(glm::vec2 at) {
        auto push = [&](Uint32 type) {
            SDL_Event e{};
            e.type = type;
            e.button.windowID = SDL_GetWindowID(host->window().sdl());
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = int(at.x);
            e.button.y = int(at.y);
            SDL_PushEvent(&e);
        };
        push(SDL_MOUSEBUTTONDOWN);
        frames(1);
        push(SDL_MOUSEBUTTONUP);
        frames(2);
    }
};

// Adding 0.5 rounds to the nearest step instead of cutting off: 0.5 becomes 128, not 127.
glm::ivec3 rgb(glm::vec4 c) {
    return {int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f), int(c.b * 255 + 0.5f)};
}

} // namespace

TEST(GameScenesWindow, TheMainMenuShowsItsButtons) {
    OFFROAD_NEED_DISPLAY();
    GameWindow w(content::MainMenuScene);
    ASSERT_TRUE(w.host->ok());
    w.frames(4);
    w.save("main_menu.png");
    // Every button of the menu view that is up and not covered shows in its own colour.
    std::vector<std::string> shown;
    for (Button* b : w.engine.all<Button>()) {
        if (!b->enabled() || b->color.a < 0.99f) continue;
        ImVec2 a, c;
        ImGuiUi::place(b->rect, {1280, 720}, a, c);
        if (w.share(a, c, rgb(b->color), 14) > 0.3f) shown.push_back(b->object().name);
    }
    EXPECT_GE(shown.size(), 3u) << "buttons seen: " << ::testing::PrintToString(shown);
}

TEST(GameScenesWindow, TheGarageMarksTheSelectedVehicle) {
    OFFROAD_NEED_DISPLAY();
    GameWindow w(content::MainMenuScene);
    ASSERT_TRUE(w.host->ok());
    w.frames(2);
    ASSERT_TRUE(pressButton(w.engine, "GarageButton"));
    w.frames(4);
    w.save("garage_selected.png");
    // The marker's gold letters under "Owned".
    SceneObject* marker = w.engine.findObject("SelectedMarker");
    ASSERT_NE(marker, nullptr);
    auto* t = marker->getComponent<Text>();
    ImVec2 a, c;
    ImGuiUi::place(t->rect, {1280, 720}, a, c);
    // Letters fill little of their box and their edges blend with the background, hence the low
    // share of 3 percent and the wide tolerance of 40.
    EXPECT_GT(w.share(a, c, rgb(t->color), 40), 0.03f);
}

TEST(GameScenesWindow, TheMenuAndTheGarageShowTheVehicleChosenInAnEarlierRun) {
    OFFROAD_NEED_DISPLAY();
    GameWindow w(content::MainMenuScene, [](PrefsStore& p) {
        p.setInt("currentVehicle0", 1);
        p.setInt("currentVehicle3", 1);
        p.setInt("currentVehicle", 3);
    });
    ASSERT_TRUE(w.host->ok());
    w.frames(2);
    auto modelsShown = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < data::vehicleCount(); ++i)
            if (w.engine.findObject(data::vehicle(i).garageName)) out.push_back(data::vehicle(i).garageName);
        return out;
    };
    const std::vector<std::string> chosen{data::vehicle(3).garageName};
    EXPECT_EQ(modelsShown(), chosen) << "behind the menu";
    ASSERT_TRUE(pressButton(w.engine, "GarageButton"));
    w.frames(4);
    EXPECT_EQ(modelsShown(), chosen) << "in the garage";
    EXPECT_EQ(w.engine.findObject("VehicleNameText")->getComponent<Text>()->text,
              data::vehicle(3).garageName);
    SceneObject* marker = w.engine.findObject("SelectedMarker");
    ASSERT_NE(marker, nullptr) << "the vehicle shown is marked Selected";
    auto* t = marker->getComponent<Text>();
    ImVec2 a, c;
    ImGuiUi::place(t->rect, {1280, 720}, a, c);
    EXPECT_GT(w.share(a, c, rgb(t->color), 40), 0.03f);
}

// Under "Not enough coins!" a click on the garage's buttons does nothing, and the keys' focus stays
// in the notice until it closes, then goes back to Buy.
TEST(GameScenesWindow, TheNotEnoughCoinsNoticeKeepsTheClicksAndTheFocus) {
    OFFROAD_NEED_DISPLAY();
    GameWindow w(content::MainMenuScene);
    ASSERT_TRUE(w.host->ok());
    w.frames(2);
    ASSERT_TRUE(pressButton(w.engine, "GarageButton"));
    ASSERT_TRUE(pressButton(w.engine, "NextVehicleButton"));
    w.frames(2);
    auto centre = [&](const char* name) {
        SceneObject* o = w.engine.findObject(name);
        if (!o) return glm::vec2(-1);
        ImVec2 a, c;
        ImGuiUi::place(o->getComponent<Button>()->rect, {1280, 720}, a, c);
        return glm::vec2((a.x + c.x) / 2, (a.y + c.y) / 2);
    };
    KeyPlayer keys{w.engine};
    ASSERT_TRUE(keys.press("BuyButton")) << keys.focus();
    w.frames(2);
    ASSERT_NE(w.engine.findObject("NotEnoughNotice"), nullptr);
    for (const char* behind : {"ContinueButton", "NextVehicleButton", "GarageBackButton"})
        w.tap(centre(behind));
    w.frames(30);
    EXPECT_EQ(w.engine.activeScene().name(), content::MainMenuScene) << "Continue did not start a level";
    EXPECT_NE(w.engine.findObject("NotEnoughNotice"), nullptr);
    EXPECT_NE(w.engine.findObject("GarageView"), nullptr);
    EXPECT_EQ(w.engine.first<VehicleSwitch>()->currentVehicle, 1);

    auto focus = [&]() -> std::string {
        UiElement* f = w.engine.navigator().focused();
        return f && w.engine.navigator().visible() ? f->object().name : "";
    };
    for (SDL_Scancode k : {SDL_SCANCODE_DOWN, SDL_SCANCODE_UP, SDL_SCANCODE_RIGHT, SDL_SCANCODE_LEFT}) {
        w.tapKey(k);
        EXPECT_EQ(focus(), "NotEnoughOkButton");
    }
    w.frames(2);
    w.save("garage_not_enough.png");
    w.tapKey(SDL_SCANCODE_RETURN);
    w.frames(2);
    EXPECT_EQ(w.engine.findObject("NotEnoughNotice"), nullptr);
    EXPECT_EQ(focus(), "BuyButton");
}

TEST(GameScenesWindow, TheFirstArrowShowsTheFocusOnTheMenu) {
    OFFROAD_NEED_DISPLAY();
    GameWindow w(content::MainMenuScene);
    ASSERT_TRUE(w.host->ok());
    w.frames(2);
    // The press and the release each get a frame of their own, so the arrow counts as one complete
    // key stroke.
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = SDL_GetWindowID(w.host->window().sdl());
        e.key.keysym.scancode = SDL_SCANCODE_DOWN;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
        w.frames(1);
    }
    w.frames(2);
    w.save("main_menu_keys.png");
    UiElement* focus = w.engine.navigator().focused();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->object().name, "LevelsButton");
    // The ring: white just outside the button's top edge.
    ImVec2 a, c;
    ImGuiUi::place(focus->rect, {1280, 720}, a, c);
    // The strip is the six pixel rows from 7 to 1 above the button. Asking for more white pixels
    // than the button is wide means more than one full row of it, which a few stray bright pixels
    // cannot reach.
    EXPECT_GT(w.count(int(a.x), int(a.y) - 7, int(c.x), int(a.y) - 1,
                      [](glm::ivec3 p) { return p.r > 230 && p.g > 230 && p.b > 230; }),
              int(c.x - a.x));
}

TEST(GameScenesWindow, LevelOneShowsTerrainAndSkyOnItsFirstFrame) {
    OFFROAD_NEED_DISPLAY();
    LockingManagementMountain::LevelNumberM = 1;
    GameWindow w(content::GamePlayScene);
    ASSERT_TRUE(w.host->ok());
    w.frames(1);
    w.save("level1.png");
    std::vector<unsigned char> first = w.host->capture();

    // Sky above the horizon, bluer than it is red, over the mountains at the world's edge.
    EXPECT_GT(w.count(0, 0, 1280, 60, [](glm::ivec3 p) { return p.b > p.r + 20; }), 1280 * 60 / 3);

    // The ground (terrain and the track on it): switch it off and the lower half of the picture changes.
    std::vector<MeshRenderer*> ground;
    for (MeshRenderer* r : w.engine.all<MeshRenderer>())
        if (SceneObject* p = r->object().parent(); p && (p->name == "Terrain Surface" || p->name == "Track"))
            ground.push_back(r);
    ASSERT_GT(ground.size(), 2u) << "the scene has a terrain and a track";
    for (MeshRenderer* r : ground)
        r->setEnabled(false);
    w.frames(1);
    EXPECT_GT(w.changed(first, 0, 400, 1280, 720), 1280 * 320 / 2);
    for (MeshRenderer* r : ground)
        r->setEnabled(true);
}

TEST(GameScenesWindow, LevelOneShowsTheVehicle) {
    OFFROAD_NEED_DISPLAY();
    LockingManagementMountain::LevelNumberM = 1;
    GameWindow w(content::GamePlayScene);
    ASSERT_TRUE(w.host->ok());
    w.frames(1);
    SceneObject* car = w.engine.findTagged("Player");
    if (!car || car->getComponentsInChildren<MeshRenderer>().empty())
        GTEST_SKIP() << "no vehicle in GamePlay yet (the vehicle templates come with the vehicle package)";
    std::vector<unsigned char> first = w.host->capture();
    Camera* cam = Camera::main(w.engine);
    ASSERT_NE(cam, nullptr);
    glm::vec4 clip = cam->projectionMatrix() * cam->viewMatrix() * glm::vec4(car->transform().position(), 1);
    ASSERT_GT(clip.w, 0.0f) << "the vehicle is in front of the camera";
    glm::vec2 at((clip.x / clip.w * 0.5f + 0.5f) * 1280, (0.5f - clip.y / clip.w * 0.5f) * 720);
    for (MeshRenderer* r : car->getComponentsInChildren<MeshRenderer>())
        r->setEnabled(false);
    w.frames(1);
    int x0 = std::clamp(int(at.x) - 60, 0, 1280), x1 = std::clamp(int(at.x) + 60, 0, 1280);
    int y0 = std::clamp(int(at.y) - 60, 0, 720), y1 = std::clamp(int(at.y) + 60, 0, 720);
    EXPECT_GT(w.changed(first, x0, y0, x1, y1), 1500) << "the vehicle drew around " << at.x << "," << at.y;
}

TEST(GameScenesWindow, PressingThePauseButtonShowsThePausePanel) {
    OFFROAD_NEED_DISPLAY();
    LockingManagementMountain::LevelNumberM = 1;
    GameWindow w(content::GamePlayScene);
    ASSERT_TRUE(w.host->ok());
    w.frames(3);
    Button* pause = nullptr;
    for (Button* b : w.engine.all<Button>())
        if (b->operation == "PausedHere") pause = b;
    if (!pause) GTEST_SKIP() << "GamePlay has no pause button yet";
    SceneObject* panel = nullptr;
    for (SceneObject* o : w.engine.activeScene().objects())
        if (o->name == "PausePanel") panel = o;
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->live());
    std::vector<unsigned char> before = w.host->capture();

    ImVec2 a, b;
    ImGuiUi::place(pause->rect, {1280, 720}, a, b);
    w.tap({(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f});
    w.frames(2);
    ASSERT_TRUE(panel->live()) << "the pause panel is up";
    // It covers the screen where it is laid out.
    auto* look = panel->getComponent<Panel>();
    ASSERT_NE(look, nullptr);
    ImGuiUi::place(look->rect, {1280, 720}, a, b);
    int x0 = std::max(0, int(a.x)), y0 = std::max(0, int(a.y)), x1 = std::min(1280, int(b.x)),
        y1 = std::min(720, int(b.y));
    EXPECT_GT(w.changed(before, x0, y0, x1, y1), (x1 - x0) * (y1 - y0) / 3);

    // The picture for the README: once the pause's ad break has taken its loading overlay down.
    SceneObject* loading = w.engine.findObject("LoadingSplash");
    for (int i = 0; i < 400 && loading && loading->live(); ++i)
        w.frames(1);
    w.frames(1);
    EXPECT_TRUE(panel->live());
    w.save("pause.png");
}

// The pause's settings in a window: the switches, the volume and the graphics quality are drawn, and
// a new quality chosen there reaches the renderer and shows for a moment, as F10's does.
TEST(GameScenesWindow, ThePausesSettingsShowTheSwitchesTheVolumeAndTheQuality) {
    OFFROAD_NEED_DISPLAY();
    LockingManagementMountain::LevelNumberM = 1;
    GameWindow w(content::GamePlayScene);
    ASSERT_TRUE(w.host->ok());
    w.frames(2);
    ASSERT_TRUE(pressButton(w.engine, "PauseButton"));
    // Past the pause's break, without drawing it.
    w.engine.setPresenter(nullptr);
    for (int i = 0; i < 400 && w.engine.findObject("LoadingSplash"); ++i)
        w.engine.frame(1.0f / 60.0f);
    w.engine.setPresenter(&w.host->renderer());
    w.frames(1);
    // The pause's coin figure has its coin beside it.
    SceneObject* coin = w.engine.findObject("PauseCoinIcon");
    ASSERT_NE(coin, nullptr);
    {
        ImVec2 a, c;
        ImGuiUi::place(coin->getComponent<Image>()->rect, {1280, 720}, a, c);
        EXPECT_GT(w.share(a, c, {240, 190, 30}, 60), 0.2f) << "the coin is drawn";
    }
    auto centre = [&](const char* name) {
        ImVec2 a, b;
        ImGuiUi::place(w.engine.findObject(name)->getComponent<Button>()->rect, {1280, 720}, a, b);
        return glm::vec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
    };
    w.tap(centre("SettingsButton"));
    ASSERT_NE(w.engine.findObject("SettingsPanel"), nullptr);
    // Nothing of the pause's Restart shows through the settings' box: a strip of the box over the
    // button's face, between the settings' own controls, is the colour of the box beside the button.
    auto meanOf = [&](int x0, int y0, int x1, int y1) {
        glm::vec3 sum(0.0f);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                sum += glm::vec3(w.pixel(x, y));
        return sum / float((x1 - x0) * (y1 - y0));
    };
    const glm::vec3 overRestart = meanOf(470, 385, 810, 396), beside = meanOf(368, 385, 452, 396);
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(overRestart[ch], beside[ch], 1.5f) << "channel " << ch;
    for (const char* name : {"SoundButton", "MusicButton", "QualityButton", "SettingsBackButton"}) {
        Button* b = w.engine.findObject(name)->getComponent<Button>();
        ImVec2 a, c;
        ImGuiUi::place(b->rect, {1280, 720}, a, c);
        EXPECT_GT(w.share(a, c, rgb(b->color), 14), 0.3f) << name << " is drawn";
    }
    w.save("pause_settings.png");
    w.tap(centre("QualityButton"));
    EXPECT_EQ(w.engine.prefs().getInt("GraphicsQuality"), 1);
    EXPECT_FLOAT_EQ(w.engine.renderSettings().resolutionScale, 0.75f);
    // The notice lasts two seconds of the game's unscaled time, which the tap's few frames never
    // use up however slowly they are drawn.
    EXPECT_EQ(w.host->ui().flashText(), "Graphics quality: Medium");
    EXPECT_EQ(w.engine.findObject("QualityText")->getComponent<Text>()->text, "Graphics: Medium");
}

// The blue scoring rings draw whole: seen head on, every part of the ring shows its colour, with no
// gap torn in it.
TEST(GameScenesWindow, TheScoringRingsDrawWhole) {
    OFFROAD_NEED_DISPLAY();
    LockingManagementMountain::LevelNumberM = 1;
    GameWindow w(content::GamePlayScene);
    ASSERT_TRUE(w.host->ok());
    w.frames(2);
    if (auto* follow = w.engine.first<VehicleCamera>()) follow->setEnabled(false);
    // The HUD away (and its guide, which shows its arrow again), so only the ring is seen.
    if (auto* guide = w.engine.first<HudGuide>()) guide->setEnabled(false);
    for (UiElement* e : w.engine.all<UiElement>())
        e->setEnabled(false);
    Camera* cam = Camera::main(w.engine);
    ASSERT_NE(cam, nullptr);
    std::vector<SceneObject*> rings;
    for (MeshRenderer* r : w.engine.all<MeshRenderer>()) {
        if (r->object().name == "Ring")
            rings.push_back(&r->object());
        else
            r->setEnabled(false); // the ring alone against the sky
    }
    ASSERT_EQ(rings.size(), 3u);
    auto blue = [](glm::ivec3 p) { return p.b > p.r + 50 && p.g > p.r + 30; };
    for (SceneObject* ring : rings) {
        const glm::vec3 centre = ring->transform().position();
        const glm::quat q = ring->transform().rotation();
        const glm::vec3 facing = q * glm::vec3(0, 0, 1), right = q * glm::vec3(1, 0, 0),
                        up = q * glm::vec3(0, 1, 0);
        cam->object().transform().setPosition(centre - facing * 9.0f);
        cam->object().transform().lookAt(centre, up);
        w.frames(2);
        int gaps = 0;
        for (int k = 0; k < 24; ++k) {
            const float a = 6.2831853f * float(k) / 24.0f;
            const glm::vec3 at = centre + (right * std::cos(a) + up * std::sin(a)) * 2.6f;
            glm::vec4 c = cam->projectionMatrix() * cam->viewMatrix() * glm::vec4(at, 1.0f);
            ASSERT_GT(c.w, 0.0f);
            const int x = int((c.x / c.w * 0.5f + 0.5f) * float(w.host->captureWidth()));
            const int y = int((0.5f - c.y / c.w * 0.5f) * float(w.host->captureHeight()));
            gaps += w.count(x - 3, y - 3, x + 4, y + 4, blue) == 0;
        }
        EXPECT_EQ(gaps, 0) << "of 24 points around the ring at " << centre.x << ", " << centre.z;
    }
    w.save("scoring_ring.png");
    LockingManagementMountain::LevelNumberM = 1;
}
