/*
 * Keeps the newest lines and their levels in two deques that change together, so index i in one
 * matches index i in the other. A write stores the line, then passes it to stderr, the sink and
 * another log in that order, and the readers search or copy the buffer under the same mutex.
 */
#include "platform/core/Log.h"

#include <algorithm>
#include <cstdio>

namespace eng {

void Log::write(std::string_view line, LogLevel level) {
    std::lock_guard lock(mutex_);
    // At capacity the oldest line goes first: with 4096 lines held, the next write drops one and
    // the size stays 4096.
    if (lines_.size() >= capacity_) {
        lines_.pop_front();
        levels_.pop_front();
    }
    lines_.emplace_back(line);
    levels_.push_back(level);
    if (echo_ && level >= echoFrom_) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    }
    // The mutex is still held here, so a sink must not call back into this log.
    if (sink_) sink_(line);
    if (forward_) forward_->write(line, level);
}

std::vector<std::string> Log::lines() const {
    std::lock_guard lock(mutex_);
    return {lines_.begin(), lines_.end()};
}

std::vector<std::pair<std::string, LogLevel>> Log::entries() const {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, LogLevel>> out;
    out.reserve(lines_.size());
    for (std::size_t i = 0; i < lines_.size(); ++i)
        out.emplace_back(lines_[i], levels_[i]);
    return out;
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
    levels_.clear();
}

} // namespace eng
