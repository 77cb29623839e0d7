#pragma once
#include <functional>

namespace eng {

class PrefsStore;

// The player's graphics quality, kept in the store as an int under "GraphicsQuality": 0 High,
// 1 Medium, 2 Low. F10 and the game's settings both change it here; the front end that draws is
// told of each change and applies it (headless, a change is only kept).
class GraphicsQualityChoice {
  public:
    static constexpr const char* kKey = "GraphicsQuality";
    static constexpr int kLevels = 3;

    explicit GraphicsQualityChoice(PrefsStore& prefs) : prefs_(prefs) {}

    int current() const; // an unknown stored value reads as High
    // High -> Medium -> Low -> High: stored and saved, `changed` told. Returns the new one.
    int cycle();
    static const char* name(int quality); // "High", "Medium", "Low"

    std::function<void(int quality)> changed;

  private:
    PrefsStore& prefs_;
};

} // namespace eng
