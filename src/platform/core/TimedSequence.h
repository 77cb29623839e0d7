#pragma once
#include <coroutine>
#include <exception>
#include <utility>

namespace eng {

// A routine that runs in steps separated by waits of scaled game time (or of real time, for what
// must keep its own pace whatever the time scale, such as a cover over a paused game):
//   TimedSequence AdShow() { splash->setActive(true); co_await wait(2); ... }
// Start it with Component::startSequence; it runs to its first wait at once, belongs to that component
// and ends when the component's object is destroyed or deactivated.
class TimedSequence {
  public:
    struct promise_type {
        float waitSeconds = 0.0f;
        bool unscaled = false; // the current wait counts real seconds
        std::exception_ptr error;

        TimedSequence get_return_object() {
            return TimedSequence(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    TimedSequence() = default;
    explicit TimedSequence(Handle h) : handle_(h) {}
    TimedSequence(TimedSequence&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    TimedSequence& operator=(TimedSequence&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    ~TimedSequence() {
        if (handle_) handle_.destroy();
    }

    Handle release() { return std::exchange(handle_, {}); }

  private:
    Handle handle_;
};

struct WaitAwaiter {
    float seconds;
    bool unscaled = false;
    bool await_ready() const noexcept { return false; }
    void await_suspend(TimedSequence::Handle h) const noexcept {
        h.promise().waitSeconds = seconds;
        h.promise().unscaled = unscaled;
    }
    void await_resume() const noexcept {}
};

// Waits `seconds` of scaled game time; at time scale 0 it holds. wait(0) resumes on the next frame.
inline WaitAwaiter wait(float seconds) {
    return WaitAwaiter{seconds};
}

// Waits `seconds` of real time, whatever the time scale.
inline WaitAwaiter waitUnscaled(float seconds) {
    return WaitAwaiter{seconds, true};
}

} // namespace eng
