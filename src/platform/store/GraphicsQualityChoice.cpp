#include "platform/store/GraphicsQualityChoice.h"
#include "platform/store/PrefsStore.h"

namespace eng {

int GraphicsQualityChoice::current() const {
    const int q = prefs_.getInt(kKey);
    return q >= 0 && q < kLevels ? q : 0;
}

int GraphicsQualityChoice::cycle() {
    const int next = (current() + 1) % kLevels;
    prefs_.setInt(kKey, next);
    prefs_.save();
    if (changed) changed(next);
    return next;
}

const char* GraphicsQualityChoice::name(int quality) {
    switch (quality) {
    case 1:
        return "Medium";
    case 2:
        return "Low";
    default:
        return "High";
    }
}

} // namespace eng
