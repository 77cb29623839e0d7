#include "platform/engine/desktop/DesktopHost.h"
#include "platform/audio/desktop/SdlAudio.h"
#include "platform/engine/Engine.h"
#include "platform/input/desktop/DesktopInput.h"
#include "platform/render/desktop/GlRenderer.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiNavigator.h"
#include "platform/ui/desktop/ImGuiUi.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/window/desktop/GraphicsQuality.h"
#include "platform/window/desktop/Window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <epoxy/gl.h>
#include <filesystem>
#include <stb_image_write.h>
#include <string_view>
#include <thread>

namespace eng::desktop {

DesktopHost::DesktopHost(Engine& engine, const HostOptions& options)
    : engine_(engine), options_(options), window_(std::make_unique<Window>()) {
    vehicleSpeed = [](Engine& e) {
        VehicleController* v = e.first<VehicleController>();
        return v ? v->speed() : 0.0f;
    };
    Log& log = engine.log();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
        log.warn(std::string("SDL could not start: ") + SDL_GetError());
        return;
    }
    sdlStarted_ = true;
    for (const auto& file : options.controllerMappings) {
        const int added = SDL_GameControllerAddMappingsFromFile(file.c_str());
        if (added < 0)
            log.warn("Gamepad mappings in \"" + file.string() + "\" could not be read: " + SDL_GetError());
        else
            log.write("Gamepad mappings: " + std::to_string(added) + " from \"" + file.string() + "\"");
    }
    // With no display to reach, SDL falls back to drawing off screen: a game nobody sees, at full
    // speed. Only a driver asked for by name may be one of those.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const std::string_view current = driver ? driver : "";
    if ((current == "offscreen" || current == "dummy" || current == "evdev") &&
        !(asked && current == asked)) {
        const char* display = std::getenv("DISPLAY");
        log.write("No display could be reached (DISPLAY=" + std::string(display ? display : "") +
                  "); SDL offers only its \"" + std::string(current) + "\" video driver");
        return;
    }
    WindowOptions windowOptions = options.window;
    if (const auto& d = options.display) {
        windowOptions.fullscreen = d->fullscreen;
        windowOptions.vsync = d->vsync;
        if (d->width > 0) {
            windowOptions.width = d->width;
            windowOptions.height = d->height;
        }
    }
    if (!window_->open(windowOptions, log)) return;
    renderer_ = std::make_unique<GlRenderer>(log);
    ui_ = std::make_unique<ImGuiUi>(window_->sdl(), window_->context(), log, engine.time());
    input_ = std::make_unique<DesktopInput>(log);
    audio_ = std::make_unique<SdlAudio>(log);
    int w = 0, h = 0;
    window_->drawableSize(w, h);
    renderer_->setScreenSize(w, h);
    engine.setRenderer(renderer_.get());
    engine.setPresenter(renderer_.get());
    engine.setGui(std::make_unique<DesktopGui>(*ui_, engine));
    engine.graphicsQuality().changed = [this](int quality) { graphicsQualityChanged(quality); };
    engine.services().provide<DisplayControl>(this);
    ok_ = true;
    if (options.display) applyDisplay(*options.display);
}

void DesktopHost::applyDisplay(const DisplayChoice& c) {
    if (!window_->sdl()) return;
    window_->setFullscreen(c.fullscreen);
    if (!c.fullscreen) window_->setSize(c.width, c.height);
    window_->setVsync(c.vsync);
    frameCap_ = c.frameCap;
    engine_.renderSettings().playerScale = c.renderScale;
    engine_.log().write(std::string("Display: ") + (c.fullscreen ? "fullscreen" : "window " + c.sizeName()) +
                        ", vsync " + (c.vsync ? "on" : "off") + ", frame cap " + c.frameCapName() +
                        ", render scale " + c.renderScaleName());
}

DesktopHost::~DesktopHost() {
    if (ok_) {
        engine_.services().provide<DisplayControl>(nullptr);
        engine_.renderSettings().playerScale = 1.0f;
        engine_.graphicsQuality().changed = nullptr;
        engine_.setPresenter(nullptr);
        engine_.setRenderer(nullptr);
        engine_.setGui(std::make_unique<Gui>());
        engine_.renderSettings().currentCamera = nullptr;
    }
    // GL objects go while the context still exists, the context before SDL stops.
    ui_.reset();
    renderer_.reset();
    input_.reset();
    audio_.reset();
    window_.reset();
    if (sdlStarted_) SDL_Quit();
}

// F10 and the game's settings both change it: the renderer takes it and the screen says so.
void DesktopHost::graphicsQualityChanged(int quality) {
    applyGraphicsQuality(engine_.renderSettings(), quality, engine_.log());
    const std::string line = std::string("Graphics quality: ") + graphicsQualityName(quality);
    engine_.log().write(line);
    ui_->flash(line, 2.0);
}

void DesktopHost::pumpEvents() {
    input_->beginFrame();
    int ww = 0, wh = 0;
    window_->size(ww, wh);
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) engine_.app().quit();
        window_->handleEvent(e);
        ui_->handleEvent(e);
        if (e.type == SDL_KEYDOWN && !e.key.repeat) {
            if (e.key.keysym.scancode == SDL_SCANCODE_F11) {
                DisplayChoice c = DisplayChoice::load(engine_.prefs());
                c.fullscreen = !window_->fullscreen();
                c.save(engine_.prefs());
                applyDisplay(c);
            }
            if (e.key.keysym.scancode == SDL_SCANCODE_F10) engine_.graphicsQuality().cycle();
        }
        input_->handleEvent(e, engine_.input(), ww, wh);
    }
    input_->endEvents(engine_.input());
    if (input_->takePadLeft()) pauseForLostPad();
}

// The player's gamepad went away mid-drive (unplugged, out of battery): the drive waits for them.
void DesktopHost::pauseForLostPad() {
    for (const auto& item : UiNavigator::screen(engine_)) {
        auto* b = dynamic_cast<Button*>(item.element);
        if (!b || !b->pausesWhenPadLeaves || !b->interactable) continue;
        engine_.log().write("Gamepad disconnected mid-drive: game paused");
        Ref<Button> pressed(b);
        pressed->press();
        return;
    }
}

bool DesktopHost::step(float dt, bool capture) {
    if (!ok_) return false;
    pumpEvents();
    if (options_.suspendWhenUnfocused && window_->suspended()) {
        if (!suspended_) {
            suspended_ = true;
            audio_->suspend();
            input_->releaseAll(engine_.input());
            engine_.log().write("Window inactive: game paused");
        }
        // A plain sleep: waiting on SDL's queue leaves its poll marker behind, which would hold back
        // the event that wakes us until the step after.
        SDL_Delay(50);
        return false;
    }
    if (suspended_) {
        suspended_ = false;
        audio_->resume();
        engine_.log().write("Window active: game resumed");
    }

    int w = 0, h = 0;
    window_->drawableSize(w, h);
    renderer_->setScreenSize(w, h);
    ui_->showNotice(engine_.prefs().notice(), engine_.prefs().noticeSerial());
    ui_->updateTouchControls(engine_,
                             input_->fingerUsed() || engine_.prefs().getInt(TouchControls::kSettingKey) != 0);
    input_->updateVehicle(engine_.input(), ui_->touchControls().axes(), dt,
                          vehicleSpeed ? vehicleSpeed(engine_) : 0.0f);
    if (runFrame)
        runFrame(dt);
    else
        engine_.frame(dt);
    audio_->sync(engine_);
    if (capture) {
        capture_.assign(std::size_t(w) * h * 4, 0);
        std::vector<unsigned char> rows(capture_.size());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        // GL counts rows from the bottom.
        for (int y = 0; y < h; ++y)
            std::copy_n(rows.begin() + std::ptrdiff_t(y) * w * 4, w * 4,
                        capture_.begin() + std::ptrdiff_t(h - 1 - y) * w * 4);
        captureW_ = w;
        captureH_ = h;
    }
    window_->swap();
    return true;
}

void DesktopHost::run(long maxFrames, double maxGameSeconds, const std::function<bool()>& until) {
    const double freq = double(SDL_GetPerformanceFrequency());
    Uint64 last = SDL_GetPerformanceCounter();
    long frames = 0;
    // Where the swap does not wait for the display (no vsync, or a driver that ignores it), frames
    // are held to the display's rate, so the loop never spins a core for pictures nobody sees.
    SDL_DisplayMode mode{};
    const int refresh = SDL_GetWindowDisplayMode(window_->sdl(), &mode) == 0 && mode.refresh_rate > 0
                            ? mode.refresh_rate
                            : 60;
    const double displayFrame = 1.0 / std::clamp(refresh, 30, 240);
    while (ok_ && !engine_.app().quitRequested()) {
        // The player's frame cap holds frames further apart still.
        const double minFrame = frameCap_ > 0 ? std::max(displayFrame, 1.0 / frameCap_) : displayFrame;
        if (maxFrames >= 0 && frames >= maxFrames) break;
        if (maxGameSeconds >= 0 && engine_.time().time >= maxGameSeconds) break;
        if (until && until()) break;
        Uint64 now = SDL_GetPerformanceCounter();
        // A long stall (a dragged window, a breakpoint) is not game time.
        float dt = std::min(float(double(now - last) / freq), kLongestFrame);
        last = now;
        if (step(dt))
            ++frames;
        else
            last = SDL_GetPerformanceCounter(); // a pause is not a frame either
        const double spent = double(SDL_GetPerformanceCounter() - now) / freq;
        if (spent < minFrame) std::this_thread::sleep_for(std::chrono::duration<double>(minFrame - spent));
    }
}

bool DesktopHost::saveCapture(const std::string& path) const {
    if (capture_.empty()) return false;
    return writePng(path, capture_, captureW_, captureH_);
}

bool writePng(const std::string& path, const std::vector<unsigned char>& rgba, int w, int h) {
    if (w <= 0 || h <= 0 || rgba.size() < std::size_t(w) * h * 4) return false;
    std::error_code ec;
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    // Written beside and renamed, so a failed write leaves no half a picture.
    std::string tmp = path + ".part";
    if (!stbi_write_png(tmp.c_str(), w, h, 4, rgba.data(), w * 4)) {
        std::filesystem::remove(tmp, ec);
        return false;
    }
    std::filesystem::rename(tmp, path, ec);
    return !ec;
}

} // namespace eng::desktop
