#include "platform/ui/Ui.h"
#include "platform/core/Runtime.h"

#include <algorithm>
#include <unordered_set>

namespace eng {

namespace {
int siblingOrder(const SceneObject& o) {
    int order = 0;
    // Tells the first live element from the starting 0: orders 5 and 3 give 3, where a minimum
    // taken with 0 would give 0.
    bool any = false;
    for (auto& c : o.components())
        if (auto* e = dynamic_cast<UiElement*>(c.get()); e && e->alive()) {
            order = any ? std::min(order, e->order) : e->order;
            any = true;
        }
    return order;
}
} // namespace

void sortBySiblingOrder(std::vector<SceneObject*>& siblings) {
    std::stable_sort(siblings.begin(), siblings.end(),
                     [](SceneObject* a, SceneObject* b) { return siblingOrder(*a) < siblingOrder(*b); });
}

void forEachDrawnElement(Runtime& runtime, const std::function<void(UiElement&)>& f) {
    std::unordered_set<const SceneObject*> branches;
    for (UiElement* e : runtime.all<UiElement>())
        for (const SceneObject* o = &e->object(); o && branches.insert(o).second; o = o->parent()) {
        }
    std::function<void(SceneObject&)> visit = [&](SceneObject& o) {
        if (!o.switchedOn() || !o.alive()) return;
        for (auto& c : o.components())
            if (auto* e = dynamic_cast<UiElement*>(c.get()); e && e->alive() && e->enabled()) f(*e);
        std::vector<SceneObject*> kids;
        for (int i = 0; i < o.childCount(); ++i)
            if (SceneObject* k = o.child(i); k && branches.count(k)) kids.push_back(k);
        sortBySiblingOrder(kids);
        for (SceneObject* k : kids)
            visit(*k);
    };
    // The active scene's objects are in the order they were made, so its roots sort by their ids
    // without a copy of the whole scene's list; the kept objects' scene is small.
    std::vector<SceneObject*> roots;
    for (const SceneObject* o : branches)
        if (!o->parent() && &o->scene() == &runtime.activeScene())
            roots.push_back(const_cast<SceneObject*>(o));
    std::sort(roots.begin(), roots.end(),
              [](SceneObject* a, SceneObject* b) { return a->instanceId() < b->instanceId(); });
    for (SceneObject* o : roots)
        visit(*o);
    for (SceneObject* o : runtime.persistentScene().objects())
        if (!o->parent() && branches.count(o)) visit(*o);
}

void Slider::setValue(float v) {
    // The bounds are put in order first because std::clamp needs low <= high: with minValue 10 and
    // maxValue 0, 12 becomes 10.
    v = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
    if (v == value_) return;
    value_ = v;
    if (onValueChanged) runtime().guarded(this, "onValueChanged", [&] { onValueChanged(v); });
}

void Button::press() {
    if (!onClick) return;
    runtime().guarded(this, operation.empty() ? "button" : operation.c_str(), onClick);
}

void TextField::focus() {
    for (TextField* f : runtime().all<TextField>())
        if (f != this) f->focused_ = false;
    focused_ = true;
}

void TextField::setText(std::string value) {
    if (value.size() > maxLength) value.resize(maxLength);
    // Also ends the recursion when onChanged sets the same text again.
    if (value == text) return;
    text = std::move(value);
    if (onChanged) runtime().guarded(this, "onChanged", [&] { onChanged(text); });
}

void TextField::type(std::string_view keys) {
    if (!interactable) return;
    // Edits gather in a copy, so "ab\bc" typed into an empty field gives "ac" with one onChanged
    // call.
    std::string next = text;
    for (char c : keys) {
        if (c == '\b') {
            if (!next.empty()) next.pop_back();
        } else if (c == '\n' || c == '\r') {
            setText(next);
            if (onSubmit) runtime().guarded(this, "onSubmit", [&] { onSubmit(text); });
            // Reads the text back because onSubmit may have cleared or replaced it; the final
            // setText would otherwise restore the submitted text.
            next = text;
        } else if (c >= 0x20 && c < 0x7f && next.size() < maxLength) {
            next += c;
        }
    }
    setText(std::move(next));
}

TextField* focusedField(Runtime& runtime) {
    for (TextField* f : runtime.all<TextField>())
        if (f->focused() && f->liveAndEnabled()) return f;
    return nullptr;
}

bool pressButton(Runtime& runtime, const std::string& objectName) {
    for (Button* b : runtime.all<Button>()) {
        if (b->object().name != objectName || !b->interactable || !b->enabled()) continue;
        b->press();
        return true;
    }
    return false;
}

} // namespace eng
