#include "platform/anim/Animation.h"

namespace eng {

void Animation::play(const std::string& clip) {
    ++counts_[clip];
    if (onPlay) onPlay(clip);
}

int Animation::playCount(const std::string& clip) const {
    auto it = counts_.find(clip);
    return it == counts_.end() ? 0 : it->second;
}

bool Animator::getBool(const std::string& name) const {
    auto it = bools_.find(name);
    return it != bools_.end() && it->second;
}

void Animator::setBool(const std::string& name, bool value) {
    bools_[name] = value;
    // Runs even when the value is unchanged.
    if (onChanged) onChanged(name, value);
}

} // namespace eng
