#include "platform/ui/UiNavigator.h"
#include "platform/adnet/AdNetworks.h"
#include "platform/core/Runtime.h"
#include "platform/ui/Ui.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace eng {

namespace {

constexpr float kScreenW = 1280.0f, kScreenH = 720.0f;
constexpr Key kKeys[] = {Key::Up, Key::Down, Key::Left, Key::Right, Key::Enter, Key::Escape, Key::Pause};

struct Box {
    float x0, y0, x1, y1;
    bool contains(float x, float y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

Box boxOf(const UiRect& r) {
    const float cx = r.anchor.x * kScreenW + r.offset.x, cy = r.anchor.y * kScreenH + r.offset.y;
    return {cx - r.size.x / 2, cy - r.size.y / 2, cx + r.size.x / 2, cy + r.size.y / 2};
}

bool control(UiElement* e) {
    if (auto* b = dynamic_cast<Button*>(e)) return b->interactable;
    if (auto* s = dynamic_cast<Slider*>(e)) return s->interactable;
    if (auto* f = dynamic_cast<TextField*>(e)) return f->interactable;
    return false;
}

// What catches a finger: a visible panel or any control. Texts and pictures let it through.
bool blocks(UiElement* e) {
    if (dynamic_cast<Panel*>(e)) return e->color.a >= 0.05f;
    return dynamic_cast<Button*>(e) || dynamic_cast<Slider*>(e) || dynamic_cast<TextField*>(e);
}

bool modal(UiElement* e) {
    auto* p = dynamic_cast<Panel*>(e);
    return p && p->modal;
}

bool navigable(UiElement* e) {
    auto* b = dynamic_cast<Button*>(e);
    return !b || b->navigable;
}

} // namespace

// A control is on the screen when nothing drawn after it catches a finger at its centre.
std::vector<UiNavigator::Item> UiNavigator::screen(Runtime& runtime) {
    struct Drawn {
        UiElement* e;
        Box box;
    };
    std::vector<Drawn> drawn;
    forEachDrawnElement(runtime, [&](UiElement& e) {
        if (blocks(&e)) drawn.push_back({&e, boxOf(e.rect)});
    });

    // A dialog catches every finger off its box too, so it covers the whole screen behind it.
    for (Drawn& d : drawn)
        if (modal(d.e)) d.box = {-1e9f, -1e9f, 1e9f, 1e9f};

    std::vector<Item> items;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        if (!control(drawn[i].e)) continue;
        const Box& b = drawn[i].box;
        const float x = (b.x0 + b.x1) / 2, y = (b.y0 + b.y1) / 2;
        bool covered = false;
        for (std::size_t j = i + 1; j < drawn.size() && !covered; ++j)
            covered = drawn[j].box.contains(x, y);
        if (!covered) items.push_back({drawn[i].e, x, y, b.x1 - b.x0, b.y1 - b.y0});
    }
    return items;
}

UiElement* UiNavigator::focused() const {
    UiElement* e = focus_.get();
    return e && e->liveAndEnabled() ? e : nullptr;
}

void UiNavigator::focusOn(UiElement* e) {
    // Leaving a field the player was typing into stops the typing there.
    if (auto* f = dynamic_cast<TextField*>(focus_.get()); f && f != e) f->blur();
    focus_ = e;
}

// The nearest control in the direction pressed. One in the focus's row (or column) comes first, so
// Right runs along a row and Down down a column; Right past the end of a row reaches only a control
// well within that direction, never one in a far corner.
void UiNavigator::move(const std::vector<Item>& items, float dx, float dy) {
    const Item* from = nullptr;
    for (const Item& it : items)
        if (it.element == focus_.get()) from = &it;
    if (!from) return;
    const Item* best = nullptr;
    bool bestInLine = false;
    float bestScore = std::numeric_limits<float>::max();
    for (const Item& it : items) {
        if (&it == from || !navigable(it.element)) continue;
        const float along = (it.x - from->x) * dx + (it.y - from->y) * dy;
        if (along <= 1.0f) continue;
        const float across = std::abs((it.x - from->x) * dy - (it.y - from->y) * dx);
        // The space between the two across the direction: none when they share a row or column.
        const float halfSizes = dx != 0 ? (it.h + from->h) / 2 : (it.w + from->w) / 2;
        const float gap = std::max(0.0f, across - halfSizes);
        const bool inLine = gap == 0.0f;
        // Left and Right keep to the row: past it, only a control well within the direction. Up and
        // Down read the screen on, from one row to the next, wherever it lies.
        if (!inLine && dx != 0 && 2.0f * across > along) continue;
        const float score = along + 2.0f * gap;
        if ((inLine && !bestInLine) || (inLine == bestInLine && score < bestScore)) {
            bestScore = score;
            bestInLine = inLine;
            best = &it;
        }
    }
    if (best) focusOn(best->element);
}

// The screen changed under the focus: back to the control that opened what just closed when it is
// on the screen again, else the new screen's first control, remembering where the focus came from.
UiElement* UiNavigator::focusAfterChange(const std::vector<Item>& items, UiElement* first) {
    auto onScreen = [&](UiElement* e) {
        return e && std::any_of(items.begin(), items.end(), [&](const Item& it) { return it.element == e; });
    };
    for (auto it = openers_.rbegin(); it != openers_.rend(); ++it) {
        if (!onScreen(it->get())) continue;
        UiElement* back = it->get();
        openers_.erase(std::next(it).base(), openers_.end());
        return back;
    }
    // Gone for good (their scene unloaded) are dropped; a few levels of screens are enough to keep.
    std::erase_if(openers_, [](const Ref<UiElement>& r) { return !r; });
    if (UiElement* was = focus_.get()) openers_.emplace_back(was);
    if (openers_.size() > 8) openers_.erase(openers_.begin());
    return first;
}

void UiNavigator::update(Runtime& runtime, Input& input) {
    std::set<Key> down;
    for (Key k : kKeys)
        if (input.keyHeld(k) && !held_.count(k)) down.insert(k);
    held_.clear();
    for (Key k : kKeys)
        if (input.keyHeld(k)) held_.insert(k);
    if (!enabled) return;

    for (int i = 0; i < input.touchCount(); ++i)
        if (input.touch(i).phase == TouchStage::Down) visible_ = false;

    // An ad over everything: Escape is its close button; nothing under it is reached.
    if (auto* ads = runtime.services().find<adnet::AdNetworks>(); ads && ads->shownAd()) {
        if (down.count(Key::Escape)) {
            input.consume(Key::Escape);
            ads->closeShownAd();
        }
        return;
    }
    if (down.empty() && !visible_) return;

    const std::vector<Item> items = screen(runtime);
    auto onScreen = [&](UiElement* e) {
        return e && std::any_of(items.begin(), items.end(), [&](const Item& it) { return it.element == e; });
    };
    auto first = [&]() -> UiElement* {
        for (const Item& it : items)
            if (navigable(it.element)) return it.element;
        return nullptr;
    };
    // A screen that changed under a shown focus gets it on its first control at once, so the next
    // key acts there.
    if (visible_ && !onScreen(focus_.get())) focusOn(focusAfterChange(items, first()));

    // Back goes first: the screen's back button, the one drawn last when there are several.
    const bool escape = down.count(Key::Escape) != 0, start = down.count(Key::Pause) != 0;
    if (escape || start) {
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            auto* b = dynamic_cast<Button*>(it->element);
            if (!b || !b->back || (!escape && !b->pauses)) continue;
            // Whoever reads the held key (the menu's quit dialog) does not also take this press.
            input.consume(escape ? Key::Escape : Key::Pause);
            Ref<Button> pressed(b);
            pressed->press();
            return;
        }
    }

    // Enter belongs to a field being typed into (it submits there).
    const bool typing = focusedField(runtime) != nullptr;
    const bool enter = (down.count(Key::Enter) && !typing) || start;
    const bool arrows =
        down.count(Key::Up) || down.count(Key::Down) || down.count(Key::Left) || down.count(Key::Right);
    if (!arrows && !enter) return;
    if (!visible_ || !onScreen(focus_.get())) {
        // The first key shows the focus rather than acting blind.
        visible_ = true;
        if (!onScreen(focus_.get()) || !navigable(focus_.get())) focusOn(first());
        return;
    }
    auto* slider = dynamic_cast<Slider*>(focus_.get());
    if (down.count(Key::Up)) move(items, 0, -1);
    if (down.count(Key::Down)) move(items, 0, 1);
    if (slider && (down.count(Key::Left) || down.count(Key::Right))) {
        const float step = (slider->maxValue - slider->minValue) / 10.0f;
        slider->setValue(slider->value() + (down.count(Key::Right) ? step : -step));
    } else {
        if (down.count(Key::Left)) move(items, -1, 0);
        if (down.count(Key::Right)) move(items, 1, 0);
    }
    if (!enter) return;
    if (auto* b = dynamic_cast<Button*>(focused()); b && b->navigable) {
        Ref<Button> pressed(b);
        pressed->press();
    } else if (auto* f = dynamic_cast<TextField*>(focused())) {
        f->focus();
    }
}

} // namespace eng
