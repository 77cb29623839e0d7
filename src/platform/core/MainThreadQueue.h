#pragma once
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace eng {

// Work handed from other threads (ad networks) to the main thread; drained at the start of each frame.
class MainThreadQueue {
  public:
    MainThreadQueue() : mainThread_(std::this_thread::get_id()) {}

    void post(std::function<void()> fn) {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(fn));
    }

    // Takes everything posted so far; the caller runs it on the main thread.
    std::vector<std::function<void()>> take() {
        std::lock_guard lock(mutex_);
        std::vector<std::function<void()>> out;
        out.swap(pending_);
        return out;
    }

    std::thread::id mainThreadId() const { return mainThread_; }

  private:
    std::mutex mutex_;
    std::vector<std::function<void()>> pending_;
    std::thread::id mainThread_;
};

} // namespace eng
