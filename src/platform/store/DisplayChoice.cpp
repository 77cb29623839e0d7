#include "platform/store/DisplayChoice.h"
#include "platform/core/Log.h"
#include "platform/store/PrefsStore.h"

#include <cmath>
#include <iterator>

namespace eng {

namespace {

template <class T> int indexIn(const T& list, auto value) {
    for (int i = 0; i < int(std::size(list)); ++i)
        if (list[i] == value) return i;
    return -1;
}

} // namespace

DisplayChoice DisplayChoice::load(const PrefsStore& prefs, Log* log) {
    DisplayChoice c;
    auto refuse = [&](const char* key, const std::string& value) {
        if (log) log->warn(std::string("Display: ignoring ") + key + " = " + value + ", out of range");
    };
    c.fullscreen = prefs.getInt(kFullscreenKey) != 0;
    if (prefs.hasKey(kWidthKey) || prefs.hasKey(kHeightKey)) {
        const int w = prefs.getInt(kWidthKey), h = prefs.getInt(kHeightKey);
        const bool desktop = w == 0 && h == 0;
        if (desktop || (w >= 320 && w <= 16384 && h >= 200 && h <= 16384)) {
            c.width = w;
            c.height = h;
        } else {
            refuse(kWidthKey, std::to_string(w) + " x " + std::to_string(h));
        }
    }
    c.vsync = !prefs.hasKey(kVsyncKey) || prefs.getInt(kVsyncKey) != 0;
    if (prefs.hasKey(kFrameCapKey)) {
        const int cap = prefs.getInt(kFrameCapKey);
        if (cap == 0 || (cap >= 15 && cap <= 1000))
            c.frameCap = cap;
        else
            refuse(kFrameCapKey, std::to_string(cap));
    }
    if (prefs.hasKey(kRenderScaleKey)) {
        const float s = prefs.getFloat(kRenderScaleKey);
        if (std::isfinite(s) && s >= 0.25f && s <= 1.0f)
            c.renderScale = s;
        else
            refuse(kRenderScaleKey, std::to_string(s));
    }
    return c;
}

void DisplayChoice::save(PrefsStore& prefs) const {
    prefs.setInt(kFullscreenKey, fullscreen ? 1 : 0);
    prefs.setInt(kWidthKey, width);
    prefs.setInt(kHeightKey, height);
    prefs.setInt(kVsyncKey, vsync ? 1 : 0);
    prefs.setInt(kFrameCapKey, frameCap);
    prefs.setFloat(kRenderScaleKey, renderScale);
    prefs.save();
}

void DisplayChoice::nextSize() {
    int i = -1;
    for (int k = 0; k < int(std::size(kSizes)); ++k)
        if (kSizes[k][0] == width && kSizes[k][1] == height) i = k;
    i = (i + 1) % int(std::size(kSizes));
    width = kSizes[i][0];
    height = kSizes[i][1];
}

void DisplayChoice::nextFrameCap() {
    frameCap = kFrameCaps[(indexIn(kFrameCaps, frameCap) + 1) % int(std::size(kFrameCaps))];
}

void DisplayChoice::nextRenderScale() {
    renderScale = kRenderScales[(indexIn(kRenderScales, renderScale) + 1) % int(std::size(kRenderScales))];
}

std::string DisplayChoice::sizeName() const {
    if (width == 0 && height == 0) return "Desktop";
    return std::to_string(width) + " x " + std::to_string(height);
}

std::string DisplayChoice::frameCapName() const {
    return frameCap == 0 ? "Off" : std::to_string(frameCap);
}

std::string DisplayChoice::renderScaleName() const {
    return std::to_string(int(std::lround(renderScale * 100))) + "%";
}

} // namespace eng
