#pragma once
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

// The one log sink: every line goes to a ring buffer that tests read, and to stderr when echo is on.
class Log {
  public:
    explicit Log(std::size_t capacity = 4096) : capacity_(capacity) {}

    void write(std::string_view line);
    void setEcho(bool echo) { echo_ = echo; }
    // Also hands every line to `sink` (on the writing thread), e.g. for a runner's report.
    void setSink(std::function<void(std::string_view)> sink) {
        std::lock_guard lock(mutex_);
        sink_ = std::move(sink);
    }

    // Snapshot of the buffered lines, oldest first.
    std::vector<std::string> lines() const;
    bool contains(std::string_view line) const;     // an exact line
    std::size_t count(std::string_view line) const; // exact matches
    bool containsSubstring(std::string_view part) const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::deque<std::string> lines_;
    std::size_t capacity_;
    bool echo_ = false;
    std::function<void(std::string_view)> sink_;
};

} // namespace eng
