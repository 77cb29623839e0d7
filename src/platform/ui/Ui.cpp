#include "platform/ui/Ui.h"
#include "platform/core/Runtime.h"

#include <algorithm>

namespace eng {

void Slider::setValue(float v) {
    v = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
    if (v == value_) return;
    value_ = v;
    if (onValueChanged) runtime().guarded(this, "onValueChanged", [&] { onValueChanged(v); });
}

void Button::press() {
    if (!onClick) return;
    runtime().guarded(this, operation.empty() ? "button" : operation.c_str(), onClick);
}

bool pressButton(Runtime& runtime, const std::string& objectName) {
    for (Button* b : runtime.findObjectsOfType<Button>()) {
        if (b->object().name != objectName || !b->interactable || !b->enabled()) continue;
        b->press();
        return true;
    }
    return false;
}

} // namespace eng
