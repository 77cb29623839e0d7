#include "WindowWorld.h"
#include "platform/render/Camera.h"
#include "platform/ui/Ui.h"
#include "platform/ui/desktop/ImGuiUi.h"
#include "platform/ui/desktop/TouchControls.h"
#include "platform/vehicle/VehicleController.h"

using namespace eng;
using eng::desktop::ImGuiUi;
using eng::desktop::TouchControls;

namespace {

struct DebugOverlay : Component {
    int clicks = 0;
    void onUi(Gui& gui) override {
        if (gui.button({20, 20, 160, 50}, "Debug")) ++clicks;
    }
};

// A window with a button in the middle and a slider under it, pressed through SDL's event queue.
struct UiWindow : WindowWorld {
    Button* go = nullptr;
    Slider* slider = nullptr;
    int presses = 0;

    UiWindow() {
        Scene& s = engine.activeScene();
        auto& cam = s.createObject("Main Camera").addComponent<Camera>();
        cam.backdrop = Backdrop::Colour;
        cam.backgroundColor = {0.1f, 0.1f, 0.1f, 1};
        go = &s.createObject("Go").addComponent<Button>();
        go->rect = {{0.5f, 0.5f}, {0, 0}, {200, 80}};
        go->label = "Go";
        go->onClick = [this] { ++presses; };
        slider = &s.createObject("Volume").addComponent<Slider>();
        slider->rect = {{0.5f, 0.75f}, {0, 0}, {400, 40}};
    }
    void push(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = SDL_GetWindowID(host->window().sdl());
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.windowID = SDL_GetWindowID(host->window().sdl());
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.x = x;
            e.button.y = y;
        }
        SDL_PushEvent(&e);
    }
    // Down at one place, up at another, then the frame that runs the button's operation.
    void tap(int x, int y, int upX = -1, int upY = -1) {
        push(SDL_MOUSEBUTTONDOWN, x, y);
        frames(1);
        if (upX >= 0) push(SDL_MOUSEMOTION, upX, upY);
        push(SDL_MOUSEBUTTONUP, upX >= 0 ? upX : x, upY >= 0 ? upY : y);
        frames(2);
    }
};

} // namespace

// The count carries over from step to step, so an unchanged 1 means that the tap did nothing. The
// last tap at (700, 380) is off centre but still inside the button.
TEST(UiWindow, AButtonFiresWhenTheTouchEndsOverIt) {
    OFFROAD_NEED_DISPLAY();
    UiWindow w;
    ASSERT_TRUE(w.host->ok());
    w.frames(2);
    w.tap(640, 360);
    EXPECT_EQ(w.presses, 1);
    w.tap(100, 100);
    EXPECT_EQ(w.presses, 1) << "a tap beside it";
    w.tap(640, 360, 100, 100);
    EXPECT_EQ(w.presses, 1) << "pressed on it, let go elsewhere";
    w.tap(100, 100, 640, 360);
    EXPECT_EQ(w.presses, 1) << "pressed elsewhere, let go on it";
    w.go->interactable = false;
    w.tap(640, 360);
    EXPECT_EQ(w.presses, 1) << "not interactable";
    w.go->interactable = true;
    w.tap(700, 380);
    EXPECT_EQ(w.presses, 2);
}

TEST(UiWindow, WhatIsDrawnOnTopTakesThePress) {
    OFFROAD_NEED_DISPLAY();
    struct Case {
        float alpha;
        int pressesAfter;
    };
    // The same full-screen panel twice: at alpha 0.6 it takes the touch, at 0 it lets it through
    // to the button.
    for (Case c : {Case{0.6f, 0}, Case{0.0f, 1}}) {
        SCOPED_TRACE(c.alpha);
        UiWindow w;
        ASSERT_TRUE(w.host->ok());
        auto& cover = w.engine.activeScene().createObject("Cover").addComponent<Panel>();
        cover.rect = {{0.5f, 0.5f}, {0, 0}, {1280, 720}};
        cover.color = {0, 0, 0, c.alpha};
        w.frames(2);
        w.tap(640, 360);
        EXPECT_EQ(w.presses, c.pressesAfter) << "a visible panel over the button catches the touch";
        // A button on the cover is above it and takes its own press.
        cover.object().setActive(false);
        // With the cover inactive the same tap reaches the button in both cases, taking the count
        // from 0 to 1 or from 1 to 2.
        w.tap(640, 360);
        EXPECT_EQ(w.presses, c.pressesAfter + 1);
    }
}

TEST(UiWindow, DraggingASliderSetsItsValue) {
    OFFROAD_NEED_DISPLAY();
    UiWindow w;
    ASSERT_TRUE(w.host->ok());
    // Outside the slider's range, so the later check also proves that the callback ran.
    float seen = -1;
    w.slider->onValueChanged = [&](float v) { seen = v; };
    w.frames(2);
    // The slider spans x 440..840 at y 540.
    w.push(SDL_MOUSEBUTTONDOWN, 500, 540);
    w.frames(1);
    w.push(SDL_MOUSEMOTION, 740, 545);
    w.frames(2);
    // The pointer's place along the track gives the value: (740 - 440) / 400 = 0.75.
    EXPECT_NEAR(w.slider->value(), 0.75f, 0.01f);
    EXPECT_NEAR(seen, 0.75f, 0.01f);
    // The drag goes on although the pointer has left the slider; x 2000 would give 3.9 and is held
    // at 1.
    w.push(SDL_MOUSEMOTION, 2000, 545);
    w.push(SDL_MOUSEBUTTONUP, 2000, 545);
    w.frames(2);
    EXPECT_EQ(w.slider->value(), 1.0f) << "clamped at its end";
    w.slider->interactable = false;
    // On a working slider this press and drag near the left end would bring the value down to
    // about 0.03.
    w.push(SDL_MOUSEBUTTONDOWN, 450, 540);
    w.frames(1);
    w.push(SDL_MOUSEMOTION, 460, 540);
    w.push(SDL_MOUSEBUTTONUP, 460, 540);
    w.frames(2);
    EXPECT_EQ(w.slider->value(), 1.0f) << "not interactable";
}

TEST(UiWindow, ImmediateButtonsAnswerClicks) {
    OFFROAD_NEED_DISPLAY();
    UiWindow w;
    ASSERT_TRUE(w.host->ok());
    auto& overlay = w.engine.activeScene().createObject("Overlay").addComponent<DebugOverlay>();
    w.frames(2);
    EXPECT_TRUE(w.engine.gui().wasDrawn("Debug"));
    w.tap(100, 45);
    EXPECT_EQ(overlay.clicks, 1);
    // The scene's own button still answers while the overlay is drawn, and the overlay does not
    // count that tap.
    w.tap(640, 360);
    EXPECT_EQ(overlay.clicks, 1);
    EXPECT_EQ(w.presses, 1);
}

TEST(UiWindow, TheKeysShowAFocusRingAndEnterPressesTheButton) {
    OFFROAD_NEED_DISPLAY();
    UiWindow w;
    ASSERT_TRUE(w.host->ok());
    w.frames(2);
    // White pixels in the band just outside the button, where the ring goes.
    auto ring = [&] {
        // The button's top edge is at y 320, so this band stops two pixels above it and the
        // label's own pixels are not counted.
        return w.count(530, 310, 750, 318, [](glm::ivec3 p) { return p.r > 230 && p.g > 230 && p.b > 230; });
    };
    EXPECT_EQ(ring(), 0);
    auto key = [&](SDL_Scancode code) {
        // Down and up each get a frame of their own, and the extra frame after the loop leaves
        // time for the button's operation to run.
        for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
            SDL_Event e{};
            e.type = type;
            e.key.windowID = SDL_GetWindowID(w.host->window().sdl());
            e.key.keysym.scancode = code;
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            SDL_PushEvent(&e);
            w.frames(1);
        }
        w.frames(1);
    };
    // The first arrow key only brings up the focus; the press count must stay at 0 until Return.
    key(SDL_SCANCODE_DOWN);
    EXPECT_GT(ring(), 100) << "the focus shows on the only button";
    EXPECT_EQ(w.presses, 0);
    key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(w.presses, 1);
    w.tap(40, 40);
    EXPECT_EQ(ring(), 0) << "a click hides it";
}

TEST(UiWindow, TouchPedalsDriveWhileAVehicleSceneRunsAndHideOtherwise) {
    OFFROAD_NEED_DISPLAY();
    UiWindow w;
    ASSERT_TRUE(w.host->ok());
    w.frames(2);
    EXPECT_FALSE(w.host->ui().touchControls().visible()) << "no vehicle, no pedals";

    w.engine.activeScene().createObject("Vehicle").addComponent<VehicleController>();
    w.frames(2);
    EXPECT_FALSE(w.host->ui().touchControls().visible())
        << "a desktop without a finger on its screen does not draw them over the scene";
    // A click in the corner, away from the widgets, to show that mouse input alone does not bring
    // up the pedals.
    w.push(SDL_MOUSEBUTTONDOWN, 40, 40);
    w.frames(1);
    w.push(SDL_MOUSEBUTTONUP, 40, 40);
    w.frames(1);
    EXPECT_FALSE(w.host->ui().touchControls().visible()) << "the mouse acting as a finger does not count";
    w.engine.prefs().setInt(TouchControls::kSettingKey, 1);
    w.frames(2);
    ASSERT_TRUE(w.host->ui().touchControls().visible()) << "the setting shows them";
    // Asks the layout for the pedal's place instead of fixing coordinates here, so the test
    // follows the pedals if they are moved.
    TouchControls::Rect pedal = TouchControls::layout(TouchControls::Accelerate, {1280, 720});
    glm::vec2 c = (pedal.min + pedal.max) * 0.5f;
    // A button under the pedal must not take the touch.
    w.go->rect = {{0, 0}, {c.x, c.y}, {100, 100}};
    // The moved button is centred on this very point, so the press count of 0 checked after the
    // release shows that the pedal took the touch.
    w.push(SDL_MOUSEBUTTONDOWN, int(c.x), int(c.y));
    w.frames(1);
    EXPECT_EQ(w.engine.input().vehicle().throttle, 1.0f);
    EXPECT_TRUE(w.host->ui().touchControls().held(TouchControls::Accelerate));
    w.save("touch_controls.png");
    w.push(SDL_MOUSEBUTTONUP, int(c.x), int(c.y));
    w.frames(2);
    EXPECT_EQ(w.engine.input().vehicle().throttle, 0.0f);
    EXPECT_EQ(w.presses, 0);

    TouchControls::Rect left = TouchControls::layout(TouchControls::SteerLeft, {1280, 720});
    glm::vec2 l = (left.min + left.max) * 0.5f;
    w.push(SDL_MOUSEBUTTONDOWN, int(l.x), int(l.y));
    // Steering changes gradually, so it is held for 20 frames to pass half lock and then given 30
    // to return to exactly 0.
    w.frames(20);
    EXPECT_LT(w.engine.input().vehicle().steer, -0.5f) << "steering eases in over a few frames";
    w.push(SDL_MOUSEBUTTONUP, int(l.x), int(l.y));
    w.frames(30);
    EXPECT_EQ(w.engine.input().vehicle().steer, 0.0f);

    // Without the setting, the first real finger brings them.
    w.engine.prefs().setInt(TouchControls::kSettingKey, 0);
    w.frames(1);
    EXPECT_FALSE(w.host->ui().touchControls().visible());
    for (Uint32 type : {Uint32(SDL_FINGERDOWN), Uint32(SDL_FINGERUP)}) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = 7;
        // SDL gives finger positions as fractions of the window, so 0.05 is the point (64, 36).
        e.tfinger.x = e.tfinger.y = 0.05f;
        SDL_PushEvent(&e);
        w.frames(1);
    }
    // Checked after the finger has been lifted: one touch is enough to keep the pedals on screen.
    EXPECT_TRUE(w.host->ui().touchControls().visible());
}

// F10 moves the graphics quality on, the renderer takes it, and the screen says so for a moment.
TEST(UiWindow, F10ShowsTheNewGraphicsQualityForAMoment) {
    OFFROAD_NEED_DISPLAY();
    UiWindow w;
    ASSERT_TRUE(w.host->ok());
    w.frames(1);
    ImVec2 a, b;
    ImGuiUi::place(ImGuiUi::flashRect(), {float(w.host->captureWidth()), float(w.host->captureHeight())}, a,
                   b);
    auto whiteInTheLine = [&] {
        return w.count(int(a.x), int(a.y), int(b.x), int(b.y),
                       [](glm::ivec3 p) { return p.r > 220 && p.g > 220 && p.b > 220; });
    };
    EXPECT_EQ(w.host->ui().flashText(), "");
    EXPECT_EQ(whiteInTheLine(), 0);
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(w.host->window().sdl());
    e.key.keysym.scancode = SDL_SCANCODE_F10;
    SDL_PushEvent(&e);
    w.frames(1);
    EXPECT_EQ(w.engine.prefs().getInt("GraphicsQuality"), 1);
    EXPECT_FLOAT_EQ(w.engine.renderSettings().resolutionScale, 0.75f) << "the renderer took Medium";
    EXPECT_EQ(w.host->ui().flashText(), "Graphics quality: Medium");
    EXPECT_GT(whiteInTheLine(), 100) << "the line is drawn";
    // Its moment is the game's time, however long the frames take to draw.
    for (int i = 0; i < 3; ++i)
        w.host->step(0.5f, false);
    EXPECT_EQ(w.host->ui().flashText(), "Graphics quality: Medium") << "1.5 s on";
    w.host->step(0.6f, true);
    EXPECT_EQ(w.host->ui().flashText(), "") << "gone by itself";
    EXPECT_EQ(whiteInTheLine(), 0);
}

// Calls the placement function directly, so it runs without a display too.
TEST(UiLayout, RectsScaleWithTheWindowAroundTheirAnchor) {
    struct Case {
        UiRect rect;
        ImVec2 screen;
        ImVec2 min, max;
    };
    // In the third case the scale is 1080 / 720 = 1.5. The offset becomes (-150, 75) from the top
    // right corner, the centre is (1770, 75) and the size 150 by 60, which gives x 1695 to 1845
    // and y 45 to 105.
    const Case cases[] = {
        {{{0.5f, 0.5f}, {0, 0}, {1280, 720}}, {1280, 720}, {0, 0}, {1280, 720}},
        {{{0.5f, 0.5f}, {0, 0}, {1280, 720}}, {1920, 1080}, {0, 0}, {1920, 1080}},
        {{{1, 0}, {-100, 50}, {100, 40}}, {1920, 1080}, {1920 - 225, 45}, {1920 - 75, 105}},
        // A wider window keeps the height's scale, and anchors follow the edges.
        {{{0, 1}, {60, -60}, {100, 100}}, {2560, 720}, {10, 610}, {110, 710}},
    };
    for (const Case& c : cases) {
        ImVec2 min, max;
        ImGuiUi::place(c.rect, c.screen, min, max);
        EXPECT_NEAR(min.x, c.min.x, 1e-3f);
        EXPECT_NEAR(min.y, c.min.y, 1e-3f);
        EXPECT_NEAR(max.x, c.max.x, 1e-3f);
        EXPECT_NEAR(max.y, c.max.y, 1e-3f);
    }
}
