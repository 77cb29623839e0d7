#include "platform/ui/desktop/ImGuiUi.h"
#include "platform/adnet/AdNetworks.h"
#include "platform/core/Runtime.h"
#include "platform/input/Input.h"
#include "platform/render/Renderer.h"
#include "platform/ui/UiNavigator.h"
#include "platform/ui/desktop/CanvasDraw.h"
#include "platform/ui/desktop/Sprites.h"

#include <algorithm>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <map>

namespace eng::desktop {

namespace {

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct AdView {
    std::string network;
    double secondsLeft = 0;
};

std::optional<AdView> shownAd(Runtime& runtime) {
    if (auto* ads = runtime.services().find<adnet::AdNetworks>())
        if (auto ad = ads->shownAd()) return AdView{ad->network, ad->secondsLeft};
    return std::nullopt;
}

void closeShownAd(Runtime& runtime) {
    if (auto* ads = runtime.services().find<adnet::AdNetworks>()) ads->closeShownAd();
}

ImU32 toU32(const glm::vec4& c) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a));
}

// Scales the brightness and leaves alpha alone; channels stop at 1, so 0.95 * 1.12 = 1.064 becomes
// 1.
glm::vec4 tint(glm::vec4 c, float k) {
    return {std::min(c.r * k, 1.0f), std::min(c.g * k, 1.0f), std::min(c.b * k, 1.0f), c.a};
}

bool inside(ImVec2 p, ImVec2 a, ImVec2 b) {
    return p.x >= a.x && p.y >= a.y && p.x <= b.x && p.y <= b.y;
}

bool hasTextChild(const SceneObject& o) {
    for (int i = 0; i < o.childCount(); ++i)
        if (SceneObject* c = o.child(i); c && c->switchedOn() && c->getComponent<Text>()) return true;
    return false;
}

// The close button of a shown ad, top right.
void adCloseRect(ImVec2 screen, float s, ImVec2& a, ImVec2& b) {
    // hitTest and drawAd both take the rectangle from here, so what is drawn is what can be
    // pressed. On a 1280x720 screen it spans x 1090 to 1256 and y 24 to 96.
    a = {screen.x - 190 * s, 24 * s};
    b = {screen.x - 24 * s, 96 * s};
}

} // namespace

ImGuiUi::ImGuiUi(SDL_Window* window, SDL_GLContext context, Log& log, const Time& clock)
    : log_(log), clock_(clock) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // nothing of the UI is saved
    io.LogFilename = nullptr;
    ImGui_ImplSDL2_InitForOpenGL(window, context);
    ImGui_ImplOpenGL3_Init("#version 330 core");

    static const ImWchar ranges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0x2190, 0x21FF, 0x25A0, 0x25FF, 0};
    std::error_code ec;
    if (std::filesystem::exists(kFontPath, ec)) {
        for (float px : {18.0f, 30.0f, 48.0f, 80.0f}) {
            ImFontConfig cfg;
            cfg.OversampleH = px < 40 ? 2 : 1;
            cfg.OversampleV = 1;
            if (ImFont* f = io.Fonts->AddFontFromFileTTF(kFontPath, px, &cfg, ranges))
                fonts_.push_back({px, f});
        }
    }
    if (fonts_.empty()) {
        log_.warn(std::string("Font ") + kFontPath + " not found; the UI uses the built-in font");
        fonts_.push_back({13.0f, io.Fonts->AddFontDefault()});
    }
    ready_ = true;
}

// Takes down in reverse order of the constructor: an open frame is closed first, and the backends
// go before the context they are attached to.
ImGuiUi::~ImGuiUi() {
    if (frameOpen_) ImGui::EndFrame();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
}

// Text, erasing and Enter are gathered in one string in the order they came, with '\\b' and '\\n'
// standing for the two keys. beginFrame hands it to the focused field.
void ImGuiUi::handleEvent(const SDL_Event& e) {
    ImGui_ImplSDL2_ProcessEvent(&e);
    // Text for a focused field; erasing repeats while the key is held.
    if (e.type == SDL_TEXTINPUT) {
        typed_ += e.text.text;
    } else if (e.type == SDL_KEYDOWN) {
        if (e.key.keysym.scancode == SDL_SCANCODE_BACKSPACE) typed_ += '\b';
        // Unlike erasing, Enter counts once for each press, so holding it does not submit again
        // and again.
        if (!e.key.repeat &&
            (e.key.keysym.scancode == SDL_SCANCODE_RETURN || e.key.keysym.scancode == SDL_SCANCODE_KP_ENTER))
            typed_ += '\n';
    }
    // If much arrives between two frames, the oldest bytes are dropped and the newest 256 stay.
    if (typed_.size() > 256) typed_.erase(0, typed_.size() - 256);
}

// Picks the smallest loaded size that needs little enlarging. With the sizes 18, 30, 48 and 80, a
// wish for 32 accepts 30, since 32 * 0.92 = 29.44, while 33 needs 30.36 and moves on to 48.
// Anything too large for all of them gets the largest, stretched.
ImFont* ImGuiUi::fontFor(float px) const {
    for (auto& [size, f] : fonts_)
        if (size >= px * 0.92f) return f;
    return fonts_.back().second;
}

// The anchor is a fraction of the real screen, while offset and size are reference pixels under
// one scale for both axes, so shapes are not distorted. At 1920x1080 the scale is 1.5: anchor
// (0.5, 0.5), offset (100, 0) and size 200x80 give the centre (1110, 540) and the box (960, 480)
// to (1260, 600).
void ImGuiUi::place(const UiRect& r, ImVec2 screen, ImVec2& min, ImVec2& max) {
    float s = std::min(screen.x / 1280.0f, screen.y / 720.0f);
    ImVec2 c(r.anchor.x * screen.x + r.offset.x * s, r.anchor.y * screen.y + r.offset.y * s);
    ImVec2 h(r.size.x * s * 0.5f, r.size.y * s * 0.5f);
    min = {c.x - h.x, c.y - h.y};
    max = {c.x + h.x, c.y + h.y};
}

// The backends go first: the SDL one fills in the display size and the mouse that ImGui::NewFrame
// and the lines below rely on.
void ImGuiUi::openFrame() {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    frameOpen_ = true;
    screen_ = ImGui::GetIO().DisplaySize;
    // A window without a usable size falls back to the reference screen, which keeps scale_ at 1
    // instead of 0.
    if (screen_.x < 1 || screen_.y < 1) screen_ = {1280, 720};
    scale_ = std::min(screen_.x / 1280.0f, screen_.y / 720.0f);
}

// Asks SDL for the window size because screen_ dates from the last opened frame; it serves only
// when no window is current.
void ImGuiUi::updateTouchControls(Runtime& runtime, bool wanted) {
    int w = int(screen_.x), h = int(screen_.y);
    if (SDL_Window* win = SDL_GL_GetCurrentWindow()) SDL_GetWindowSize(win, &w, &h);
    touch_.update(runtime, {float(w), float(h)}, shownAd(runtime).has_value(), wanted);
}

// ---- layout and input -----------------------------------------------------------------------------

void ImGuiUi::collect(Runtime& runtime, std::vector<Item>& out) {
    // The items keep the draw order, so the last one is on top. They hold plain pointers and are
    // meant for the current frame only.
    forEachDrawnElement(runtime, [&](UiElement& e) {
        Item it{&e, {}, {}};
        place(e.rect, screen_, it.min, it.max);
        out.push_back(it);
    });
}

ImGuiUi::Target ImGuiUi::hitTest(Runtime& runtime, const std::vector<Item>& items, ImVec2 p) {
    if (shownAd(runtime)) {
        ImVec2 a, b;
        adCloseRect(screen_, scale_, a, b);
        return inside(p, a, b) ? Target{TargetKind::AdClose, 0, {}} : Target{TargetKind::Blocked, 0, {}};
    }
    if (touch_.contains({p.x, p.y})) return {TargetKind::Blocked, 0, {}};
    // Last frame's immediate buttons: drawn after the scene's UI, so above it.
    static const std::vector<Gui::Drawn> none;
    const auto& drawn = lastButtons_ ? *lastButtons_ : none;
    for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) {
        ImVec2 a(it->rect.x * scale_, it->rect.y * scale_);
        ImVec2 b((it->rect.x + it->rect.w) * scale_, (it->rect.y + it->rect.h) * scale_);
        if (inside(p, a, b)) return {TargetKind::GuiButton, 0, it->label};
    }
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        UiElement* e = it->element;
        // A dialog: nothing under it takes a touch, on its box or off it.
        if (auto* panel = dynamic_cast<Panel*>(e); panel && panel->modal && !inside(p, it->min, it->max))
            return {TargetKind::Blocked, 0, {}};
        if (!inside(p, it->min, it->max)) continue;
        if (auto* b = dynamic_cast<Button*>(e))
            return b->interactable ? Target{TargetKind::Button, b->instanceId(), {}}
                                   : Target{TargetKind::Blocked, 0, {}};
        if (auto* s = dynamic_cast<Slider*>(e))
            return s->interactable ? Target{TargetKind::Slider, s->instanceId(), {}}
                                   : Target{TargetKind::Blocked, 0, {}};
        if (auto* f = dynamic_cast<TextField*>(e))
            return f->interactable ? Target{TargetKind::TextField, f->instanceId(), {}}
                                   : Target{TargetKind::Blocked, 0, {}};
        // A visible panel catches what lands on it; texts and pictures let it through.
        if (dynamic_cast<Panel*>(e) && e->color.a >= 0.05f) return {TargetKind::Blocked, 0, {}};
    }
    return {};
}

void ImGuiUi::handlePointer(Runtime& runtime, const std::vector<Item>& items) {
    // Hover is only for looks and follows the mouse; presses come from the engine's touches (real
    // fingers, or the mouse as one finger), so several fingers can each hold their own control.
    ImVec2 m = ImGui::GetIO().MousePos;
    Target hovered = ImGui::IsMousePosValid(&m) ? hitTest(runtime, items, m) : Target{};
    hoveredId_ = (hovered.kind == TargetKind::Button || hovered.kind == TargetKind::Slider ||
                  hovered.kind == TargetKind::TextField)
                     ? hovered.id
                     : 0;

    auto findItem = [&](int id) -> const Item* {
        for (const Item& it : items)
            if (it.element->instanceId() == id) return &it;
        return nullptr;
    };

    const Input& in = runtime.services().get<Input>();
    std::map<int, Target> still;
    for (int i = 0; i < in.touchCount(); ++i) {
        const Touch& t = in.touch(i);
        ImVec2 p(t.position.x, t.position.y);
        if (t.phase == TouchStage::Down) {
            still[t.id] = hitTest(runtime, items, p);
            continue;
        }
        auto it = pressed_.find(t.id);
        if (it == pressed_.end()) continue;
        Target target = it->second;
        if (t.phase == TouchStage::Lost) continue;
        if (target.kind == TargetKind::Slider) {
            if (const Item* item = findItem(target.id)) {
                auto* s = static_cast<Slider*>(item->element);
                float u =
                    std::clamp((p.x - item->min.x) / std::max(1.0f, item->max.x - item->min.x), 0.0f, 1.0f);
                float v = s->minValue + u * (s->maxValue - s->minValue);
                // Game code runs in the frame, not inside drawing: the next frame's main-thread step.
                if (v != s->value()) {
                    Ref<Slider> ref(s);
                    runtime.mainThread().post([ref, v] {
                        if (ref && ref->interactable) ref->setValue(v);
                    });
                }
            }
        }
        if (t.phase != TouchStage::Up) {
            still[t.id] = target;
            continue;
        }
        // Released: it counts only over the thing it went down on.
        if (!(hitTest(runtime, items, p) == target)) continue;
        switch (target.kind) {
        case TargetKind::Button:
            if (const Item* item = findItem(target.id)) {
                Ref<Button> ref(static_cast<Button*>(item->element));
                runtime.mainThread().post([ref] {
                    if (ref && ref->interactable && ref->liveAndEnabled()) ref->press();
                });
            }
            break;
        case TargetKind::TextField:
            if (const Item* item = findItem(target.id)) {
                Ref<TextField> ref(static_cast<TextField*>(item->element));
                runtime.mainThread().post([ref] {
                    if (ref && ref->interactable && ref->liveAndEnabled()) ref->focus();
                });
            }
            break;
        case TargetKind::GuiButton:
            clickedGui_ = target.label;
            break;
        case TargetKind::AdClose:
            adClosePressed_ = true;
            break;
        default:
            break;
        }
    }
    pressed_ = std::move(still);
}

// ---- drawing ---------------------------------------------------------------------------------------

void ImGuiUi::drawText(ImDrawList* dl, const std::string& text, float px, ImVec2 min, ImVec2 max,
                       TextAlign align, ImU32 color, bool shadow) {
    // Splits the text into lines first, because their number decides where the vertically centred
    // block starts, and only then measures and draws each line.
    if (text.empty() || px < 1.0f) return;
    ImFont* f = fontFor(px);
    float wrap = std::max(8.0f, max.x - min.x);
    // Each line is a pair of pointers into text, so nothing is copied.
    std::vector<std::pair<const char*, const char*>> lines;
    const char* s = text.c_str();
    const char* end = s + text.size();
    while (s < end) {
        const char* nl = std::find(s, end, '\n');
        const char* cur = s;
        while (cur < nl) {
            // The wrap position is computed at the drawn size, hence the ratio to the size the
            // font was loaded at.
            const char* brk = f->CalcWordWrapPositionA(px / f->FontSize, cur, nl, wrap);
            // A width too small for even one character would return the same position again;
            // stepping at least one byte keeps the loop finite.
            if (brk <= cur) brk = cur + 1;
            lines.push_back({cur, brk});
            cur = brk;
            // Spaces at a break are swallowed, so the next line starts flush.
            while (cur < nl && *cur == ' ')
                ++cur;
        }
        if (cur == s) lines.push_back({s, s}); // an empty line keeps its place
        // A final newline adds no line, as s is then already at the end: "a\n" makes one line,
        // "a\n\nb" three.
        s = nl < end ? nl + 1 : end;
    }
    float lineHeight = px * 1.18f;
    // Centres the block, then puts each line's spare height half above it. Two lines of 20 px in a
    // box from y 0 to 100 have a line height of 23.6 and start at 50 - 23.6 + 1.8 = 28.2.
    float y = (min.y + max.y) * 0.5f - lineHeight * float(lines.size()) * 0.5f + (lineHeight - px) * 0.5f;
    // The shadow has half the text's own alpha, so faded text fades its shadow too.
    ImU32 shadowColor = IM_COL32(0, 0, 0, int(((color >> IM_COL32_A_SHIFT) & 0xFF) * 0.5f));
    float off = std::max(1.0f, px * 0.05f);
    for (auto [a, b] : lines) {
        // Trailing spaces would count in the width and push centred or right-aligned text to the
        // left.
        const char* trimmed = b;
        while (trimmed > a && trimmed[-1] == ' ')
            --trimmed;
        float w = f->CalcTextSizeA(px, FLT_MAX, 0.0f, a, trimmed).x;
        float x = align == TextAlign::Left    ? min.x
                  : align == TextAlign::Right ? max.x - w
                                              : (min.x + max.x - w) * 0.5f;
        if (shadow) dl->AddText(f, px, {x + off, y + off}, shadowColor, a, trimmed);
        dl->AddText(f, px, {x, y}, color, a, trimmed);
        y += lineHeight;
    }
}

void ImGuiUi::drawItem(Runtime&, const Item& it, ImDrawList* dl) {
    UiElement* e = it.element;
    if (!e->alive() || !e->liveAndEnabled()) return;
    float s = scale_;
    if (auto* t = dynamic_cast<Text*>(e)) {
        drawText(dl, t->text, t->fontSize * s, it.min, it.max, t->align, toU32(e->color), true);
    } else if (auto* img = dynamic_cast<Image*>(e)) {
        drawSprite(dl, img->sprite, it.min, it.max, toU32(e->color));
    } else if (auto* sl = dynamic_cast<Slider*>(e)) {
        float h = it.max.y - it.min.y;
        float cy = (it.min.y + it.max.y) * 0.5f;
        float span = sl->maxValue - sl->minValue;
        float t = span != 0.0f ? std::clamp((sl->value() - sl->minValue) / span, 0.0f, 1.0f) : 0.0f;
        float x = it.min.x + t * (it.max.x - it.min.x);
        float alpha = sl->interactable ? 1.0f : 0.45f;
        dl->AddRectFilled({it.min.x, cy - h * 0.16f}, {it.max.x, cy + h * 0.16f},
                          IM_COL32(30, 30, 36, int(200 * alpha)), h * 0.16f);
        glm::vec4 fill = e->color;
        fill.a *= alpha;
        dl->AddRectFilled({it.min.x, cy - h * 0.16f}, {x, cy + h * 0.16f}, toU32(fill), h * 0.16f);
        bool hot =
            hoveredId_ == sl->instanceId() || std::any_of(pressed_.begin(), pressed_.end(), [&](auto& p) {
                return p.second.kind == TargetKind::Slider && p.second.id == sl->instanceId();
            });
        dl->AddCircleFilled({x, cy}, h * (hot ? 0.48f : 0.42f), IM_COL32(245, 245, 245, int(255 * alpha)),
                            24);
    } else if (auto* b = dynamic_cast<Button*>(e)) {
        glm::vec4 c = e->color;
        bool hovered = hoveredId_ == b->instanceId();
        bool held = std::any_of(pressed_.begin(), pressed_.end(), [&](auto& p) {
            return p.second.kind == TargetKind::Button && p.second.id == b->instanceId();
        });
        if (!b->interactable)
            c.a *= 0.45f;
        else if (held)
            c = tint(c, 0.8f);
        else if (hovered)
            c = tint(c, 1.12f);
        float h = it.max.y - it.min.y;
        float round = std::min(h * 0.25f, 14.0f * s);
        dl->AddRectFilled(it.min, it.max, toU32(c), round);
        dl->AddRect(it.min, it.max, toU32(glm::vec4(tint(c, 0.6f).r, tint(c, 0.6f).g, tint(c, 0.6f).b, c.a)),
                    round, 0, std::max(1.0f, 2.0f * s));
        if (!hasTextChild(b->object()) && !b->label.empty()) {
            float lum = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
            ImU32 ink =
                lum > 0.62f ? IM_COL32(25, 25, 25, int(255 * c.a)) : IM_COL32(255, 255, 255, int(255 * c.a));
            drawText(dl, b->label, std::min(h * 0.42f, 34.0f * s), it.min, it.max, TextAlign::Center, ink,
                     false);
        }
    } else if (auto* canvas = dynamic_cast<Canvas*>(e)) {
        drawCanvas(dl, *canvas, it.min, it.max, s);
    } else if (auto* f = dynamic_cast<TextField*>(e)) {
        float h = it.max.y - it.min.y;
        float round = std::min(h * 0.2f, 8.0f * s);
        bool hot = hoveredId_ == f->instanceId();
        dl->AddRectFilled(it.min, it.max, hot ? IM_COL32(34, 38, 46, 240) : IM_COL32(22, 25, 30, 240), round);
        dl->AddRect(it.min, it.max, f->focused() ? IM_COL32(250, 190, 80, 255) : IM_COL32(150, 150, 160, 220),
                    round, 0, std::max(1.0f, (f->focused() ? 3.0f : 2.0f) * s));
        float pad = 12.0f * s;
        ImVec2 a(it.min.x + pad, it.min.y), b(it.max.x - pad, it.max.y);
        float px = f->fontSize * s;
        bool empty = f->text.empty();
        // The caret follows the text while the field has the keyboard.
        std::string shown = empty ? (f->focused() ? std::string() : f->placeholder) : f->text;
        if (f->focused()) shown += "|";
        drawText(dl, shown, px, a, b, TextAlign::Left,
                 empty && !f->focused() ? IM_COL32(140, 140, 150, 255) : toU32(e->color), false);
    } else if (dynamic_cast<Panel*>(e)) {
        bool fullScreen = it.max.x - it.min.x >= screen_.x - 1 && it.max.y - it.min.y >= screen_.y - 1;
        dl->AddRectFilled(it.min, it.max, toU32(e->color), fullScreen ? 0.0f : 10.0f * s);
    }
}

void ImGuiUi::drawAd(Runtime& runtime, ImDrawList* dl) {
    auto ad = shownAd(runtime);
    if (!ad) return;
    float s = scale_;
    dl->AddRectFilled({0, 0}, screen_, IM_COL32(14, 16, 22, 250));
    dl->AddRectFilled({screen_.x * 0.2f, screen_.y * 0.3f}, {screen_.x * 0.8f, screen_.y * 0.75f},
                      IM_COL32(40, 46, 60, 255), 18 * s);
    drawText(dl, "Advertisement", 56 * s, {0, screen_.y * 0.08f}, {screen_.x, screen_.y * 0.22f},
             TextAlign::Center, IM_COL32(255, 255, 255, 255), false);
    drawText(dl, ad->network, 34 * s, {0, screen_.y * 0.36f}, {screen_.x, screen_.y * 0.46f},
             TextAlign::Center, IM_COL32(250, 190, 80, 255), false);
    // Rounds up, so 4.2 seconds read as 5. The tiny amount taken off first keeps an inexact
    // 5.0000001 from reading as 6, and a time already past shows 0.
    int left = std::max(0, int(std::ceil(ad->secondsLeft - 1e-6)));
    drawText(dl, std::to_string(left), 96 * s, {0, screen_.y * 0.48f}, {screen_.x, screen_.y * 0.66f},
             TextAlign::Center, IM_COL32(255, 255, 255, 255), false);
    drawText(dl, left == 1 ? "second left" : "seconds left", 26 * s, {0, screen_.y * 0.65f},
             {screen_.x, screen_.y * 0.72f}, TextAlign::Center, IM_COL32(200, 200, 210, 255), false);
    ImVec2 a, b;
    adCloseRect(screen_, s, a, b);
    bool hot = ImGui::IsMousePosValid() && inside(ImGui::GetIO().MousePos, a, b);
    dl->AddRectFilled(a, b, hot ? IM_COL32(235, 235, 235, 255) : IM_COL32(200, 200, 205, 255), 12 * s);
    drawText(dl, "Close", 30 * s, a, b, TextAlign::Center, IM_COL32(20, 20, 24, 255), false);
}

// The order matters: the layout is needed to resolve touches, and touches come before drawing so
// that held and hovered looks are those of this frame.
void ImGuiUi::beginFrame(Runtime& runtime, const std::vector<Gui::Drawn>& lastButtons) {
    if (frameOpen_) ImGui::EndFrame(); // a frame that was never shown
    openFrame();
    // Cleared before handlePointer may set it, so an unclaimed click does not live into another
    // frame.
    clickedGui_.clear();
    std::vector<Item> items;
    collect(runtime, items);
    lastButtons_ = &lastButtons;
    handlePointer(runtime, items);
    // The caller's list changes as this frame's buttons are drawn, so the pointer is not kept.
    lastButtons_ = nullptr;
    if (!typed_.empty()) {
        // Typed keys are game input: they reach the field in the next frame's main-thread step.
        if (TextField* f = focusedField(runtime)) {
            // The keys are copied into the step because typed_ is emptied right below. The focus
            // is tested again there, as it may have moved; with no focused field the keys are
            // dropped.
            Ref<TextField> ref(f);
            runtime.mainThread().post([ref, keys = typed_] {
                if (ref && ref->focused()) ref->type(keys);
            });
        }
        typed_.clear();
    }
    // The background list lies beneath ImGui's own windows. guiButton adds to the same list later,
    // so immediate buttons cover the scene's UI.
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    for (const Item& it : items)
        drawItem(runtime, it, dl);
    // The keys' focus: a bright ring around the control they would press.
    if (auto* nav = runtime.services().find<UiNavigator>(); nav && nav->visible())
        for (const Item& it : items)
            if (it.element == nav->focused()) {
                // Two nested rings, 4 and 8 reference pixels outside the control, so neither hides
                // its edge.
                const float s = scale_, pad = 4.0f * s;
                dl->AddRect({it.min.x - pad, it.min.y - pad}, {it.max.x + pad, it.max.y + pad},
                            IM_COL32(255, 255, 255, 255), 12.0f * s, 0, 4.0f * s);
                dl->AddRect({it.min.x - pad * 2, it.min.y - pad * 2},
                            {it.max.x + pad * 2, it.max.y + pad * 2}, IM_COL32(30, 120, 255, 230), 14.0f * s,
                            0, 2.0f * s);
            }
}

// Draws the button and reports a click that beginFrame found with last frame's rectangles. Each
// click is given out once: the first button asking with the matching label takes it.
bool ImGuiUi::guiButton(const GuiRect& rect, const std::string& label) {
    if (!frameOpen_) return false;
    float s = scale_;
    ImVec2 a(rect.x * s, rect.y * s), b((rect.x + rect.w) * s, (rect.y + rect.h) * s);
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    ImVec2 m = ImGui::GetIO().MousePos;
    bool hot = ImGui::IsMousePosValid(&m) && inside(m, a, b);
    dl->AddRectFilled(a, b, hot ? IM_COL32(70, 70, 80, 230) : IM_COL32(40, 40, 48, 210), 6 * s);
    dl->AddRect(a, b, IM_COL32(200, 200, 210, 200), 6 * s);
    drawText(dl, label, std::min((b.y - a.y) * 0.5f, 24.0f * s), a, b, TextAlign::Center,
             IM_COL32(255, 255, 255, 255), false);
    if (clickedGui_ != label) return false;
    clickedGui_.clear();
    return true;
}

namespace {

// All windows in one vertex and one index upload: the backend fills the same buffers again for each
// window, and a software rasteriser must finish every draw still reading them before each refill.
void renderInOneList(ImDrawData* data) {
    // With a single list there is nothing to merge. Indices stay relative to their own list's
    // vertices, so merging also needs a backend that honours a vertex offset in each command.
    if (!data || data->CmdListsCount < 2 ||
        !(ImGui::GetIO().BackendFlags & ImGuiBackendFlags_RendererHasVtxOffset)) {
        ImGui_ImplOpenGL3_RenderDrawData(data);
        return;
    }
    // Static so that its buffers keep their memory from frame to frame; resizing to 0 does not
    // free them.
    static ImDrawList merged(ImGui::GetDrawListSharedData());
    merged.VtxBuffer.resize(0);
    merged.IdxBuffer.resize(0);
    merged.CmdBuffer.resize(0);
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList& list = *data->CmdLists[n];
        // Where this list's data will begin, read before the buffers grow. After a first list of
        // 400 vertices and 600 indices, a command of the second with offsets 0 and 30 gets 400 and
        // 630.
        unsigned vtxBase = unsigned(merged.VtxBuffer.Size), idxBase = unsigned(merged.IdxBuffer.Size);
        merged.VtxBuffer.resize(merged.VtxBuffer.Size + list.VtxBuffer.Size);
        std::copy(list.VtxBuffer.begin(), list.VtxBuffer.end(), merged.VtxBuffer.begin() + vtxBase);
        merged.IdxBuffer.resize(merged.IdxBuffer.Size + list.IdxBuffer.Size);
        std::copy(list.IdxBuffer.begin(), list.IdxBuffer.end(), merged.IdxBuffer.begin() + idxBase);
        // Commands are copied in order with their clip rectangles and textures, so the windows
        // stack as before.
        for (const ImDrawCmd& c : list.CmdBuffer) {
            ImDrawCmd m = c;
            m.VtxOffset += vtxBase;
            m.IdxOffset += idxBase;
            merged.CmdBuffer.push_back(m);
        }
    }
    // A shallow copy keeps the display position and size while leaving ImGui's own data untouched.
    // It points at the local array, so it is good only for this call.
    ImDrawData one = *data;
    ImDrawList* lists[1] = {&merged};
    one.CmdLists = lists;
    one.CmdListsCount = 1;
    ImGui_ImplOpenGL3_RenderDrawData(&one);
}

} // namespace

void ImGuiUi::endFrame(Runtime& runtime) {
    if (!frameOpen_) openFrame(); // nothing presented this frame; overlays still show
    // The foreground list lies above all windows, and later calls on it cover earlier ones: touch
    // controls, then the ad, then the flash. The notice is a window, so an ad covers it.
    ImDrawList* fg = ImGui::GetForegroundDrawList();
    touch_.draw(fg);
    drawAd(runtime, fg);
    if (adClosePressed_) {
        adClosePressed_ = false;
        closeShownAd(runtime);
    }
    drawFlash(fg);
    drawNotice();
    ImGui::Render();
    // The frame-rate bench leaves the UI out to see what it costs.
    auto* rs = runtime.services().find<RenderSettings>();
    // Render has already closed the ImGui frame, so leaving out the drawing does not upset the
    // next one. Without settings the UI is drawn.
    if (!rs || (rs->passes & PassUi)) renderInOneList(ImGui::GetDrawData());
    frameOpen_ = false;
}

void ImGuiUi::flash(const std::string& text, double seconds) {
    flash_ = text;
    flashUntil_ = clock_.unscaledTime + seconds;
}

const std::string& ImGuiUi::flashText() {
    if (!flash_.empty() && clock_.unscaledTime >= flashUntil_) flash_.clear();
    return flash_;
}

void ImGuiUi::drawFlash(ImDrawList* dl) {
    const std::string& text = flashText();
    if (text.empty()) return;
    ImVec2 a, b;
    place(flashRect(), screen_, a, b);
    dl->AddRectFilled(a, b, IM_COL32(15, 18, 24, 225), 12 * scale_);
    drawText(dl, text, 28 * scale_, a, b, TextAlign::Center, IM_COL32(255, 255, 255, 255), false);
}

// The serial, not the text, tells notices apart: after OK the same serial stays hidden, while a
// new one shows even with the same words.
void ImGuiUi::showNotice(const std::string& text, std::uint64_t serial) {
    notice_ = text;
    noticeSerial_ = serial;
}

// A plain window at the top of the screen: the text and a button that puts it away.
void ImGuiUi::drawNotice() {
    if (notice_.empty() || noticeSerial_ == dismissedSerial_) return;
    const float width = std::min(screen_.x - 20.0f, 720.0f * scale_);
    // The pivot (0.5, 0) places the window by the middle of its top edge, and the height of 0
    // below lets it fit its text.
    ImGui::SetNextWindowPos(ImVec2(screen_.x * 0.5f, 10.0f * scale_), ImGuiCond_Always, ImVec2(0.5f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(width, 0.0f), ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(0.9f);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize;
    if (ImGui::Begin("##SaveNotice", nullptr, flags)) {
        ImGui::PushFont(fontFor(24.0f * scale_));
        ImGui::PushTextWrapPos(width - 20.0f);
        ImGui::TextUnformatted(notice_.c_str());
        ImGui::PopTextWrapPos();
        if (ImGui::Button("OK")) dismissedSerial_ = noticeSerial_;
        ImGui::PopFont();
    }
    // ImGui wants End after every Begin, even one that returned false, so it stands outside the
    // condition.
    ImGui::End();
}

void DesktopGui::beginFrame() {
    // Last frame's immediate buttons still catch this frame's touches, so they go after the UI's.
    ui_.beginFrame(runtime_, drawn_);
    Gui::beginFrame();
}

void DesktopGui::endFrame() {
    ui_.endFrame(runtime_);
}

bool DesktopGui::button(const GuiRect& rect, const std::string& label) {
    // Both calls are made before the results are combined, because guiButton also draws the
    // button; a short-circuiting expression would skip it on a simulated press.
    bool pressedByTest = Gui::button(rect, label);
    bool clicked = ui_.guiButton(rect, label);
    return pressedByTest || clicked;
}

} // namespace eng::desktop
