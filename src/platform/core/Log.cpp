#include "platform/core/Log.h"

#include <algorithm>
#include <cstdio>

namespace eng {

void Log::write(std::string_view line) {
    std::lock_guard lock(mutex_);
    if (lines_.size() >= capacity_) lines_.pop_front();
    lines_.emplace_back(line);
    if (echo_) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    }
    if (sink_) sink_(line);
}

std::vector<std::string> Log::lines() const {
    std::lock_guard lock(mutex_);
    return {lines_.begin(), lines_.end()};
}

bool Log::contains(std::string_view line) const {
    return count(line) > 0;
}

std::size_t Log::count(std::string_view line) const {
    std::lock_guard lock(mutex_);
    return std::count(lines_.begin(), lines_.end(), line);
}

bool Log::containsSubstring(std::string_view part) const {
    std::lock_guard lock(mutex_);
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

void Log::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

} // namespace eng
