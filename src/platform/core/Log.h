#pragma once
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace eng {

// How much a line matters: a player's terminal shows warnings and errors, the buffer keeps all.
enum class LogLevel { Debug, Info, Warning, Error };

// The one log sink: every line goes to a ring buffer that tests read, and to stderr when echo is on
// (only lines at or above the echo level).
class Log {
  public:
    explicit Log(std::size_t capacity = 4096) : capacity_(capacity) {}

    void write(std::string_view line, LogLevel level = LogLevel::Info);
    void debug(std::string_view line) { write(line, LogLevel::Debug); }
    void warn(std::string_view line) { write(line, LogLevel::Warning); }
    void error(std::string_view line) { write(line, LogLevel::Error); }
    void setEcho(bool echo, LogLevel from = LogLevel::Debug) {
        std::lock_guard lock(mutex_);
        echo_ = echo;
        echoFrom_ = from;
    }
    // Also hands every line to `sink` (on the writing thread), e.g. for a runner's report.
    void setSink(std::function<void(std::string_view)> sink) {
        std::lock_guard lock(mutex_);
        sink_ = std::move(sink);
    }

    // Also writes every line, with its level, into `other` (null stops it).
    void forwardTo(Log* other) {
        std::lock_guard lock(mutex_);
        forward_ = other;
    }

    // Snapshot of the buffered lines, oldest first; with their levels.
    std::vector<std::string> lines() const;
    std::vector<std::pair<std::string, LogLevel>> entries() const;
    bool contains(std::string_view line) const;     // an exact line
    std::size_t count(std::string_view line) const; // exact matches
    bool containsSubstring(std::string_view part) const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::deque<std::string> lines_;
    std::deque<LogLevel> levels_; // beside lines_
    std::size_t capacity_;
    bool echo_ = false;
    LogLevel echoFrom_ = LogLevel::Debug;
    std::function<void(std::string_view)> sink_;
    Log* forward_ = nullptr;
};

} // namespace eng
