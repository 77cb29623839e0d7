#pragma once
#include "platform/core/Component.h"

#include <functional>
#include <map>
#include <string>

namespace eng {

// Plays named clips. Headless it records what was played; `onPlay` lets a scene give a clip a visible
// effect (a pulse, a flash).
class Animation : public Component {
  public:
    void play(const std::string& clip);
    int playCount(const std::string& clip) const;
    std::function<void(const std::string&)> onPlay;

  private:
    std::map<std::string, int> counts_;
};

// Bool parameters of an animation controller; `onChanged` lets the scene switch its views.
class Animator : public Component {
  public:
    bool getBool(const std::string& name) const;
    void setBool(const std::string& name, bool value);
    std::function<void(const std::string&, bool)> onChanged;

  private:
    std::map<std::string, bool> bools_;
};

} // namespace eng
