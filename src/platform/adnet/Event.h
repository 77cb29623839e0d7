#pragma once
#include "platform/core/MainThreadQueue.h"
#include "platform/core/Ref.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

namespace eng::adnet {

// A network event. The network raises it on its own thread; every subscriber's call is posted to the
// main-thread queue, so handlers only ever run on the main thread, when the engine drains the queue.
// A handler whose owner has died by then is skipped; a handler with no owner always runs.
template <class... A> class Event {
  public:
    using Handler = std::function<void(A...)>;

    explicit Event(MainThreadQueue& queue) : queue_(&queue) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Main thread. Attaching the same handler twice makes it run twice, in attachment order.
    void subscribe(Life owner, Handler handler) {
        std::lock_guard lock(mutex_);
        pruneDead();
        subscribers_.push_back({std::move(owner), std::make_shared<const Handler>(std::move(handler))});
    }

    // Main thread: subscribers whose owner is still alive.
    std::size_t subscriberCount() const {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const Subscriber& s : subscribers_)
            if (isAlive(s.owner)) ++n;
        return n;
    }

    // Network thread. Owners are checked when the call runs, not here: only the main thread may read
    // them, and an owner can die between the raise and the drain.
    void raise(const A&... args) const {
        std::vector<Subscriber> targets;
        {
            std::lock_guard lock(mutex_);
            targets = subscribers_;
        }
        for (Subscriber& s : targets) {
            queue_->post([owner = std::move(s.owner), handler = std::move(s.handler),
                          args = std::tuple<A...>(args...)] {
                if (isAlive(owner)) std::apply(*handler, args);
            });
        }
    }

  private:
    struct Subscriber {
        Life owner;
        std::shared_ptr<const Handler> handler;
    };

    static bool isAlive(const Life& owner) { return !owner || owner->alive; }

    // Events can outlive many owners (the rewarded video lasts the whole run), so drop the dead ones.
    void pruneDead() {
        std::erase_if(subscribers_, [](const Subscriber& s) { return !isAlive(s.owner); });
    }

    MainThreadQueue* queue_;
    mutable std::mutex mutex_;
    std::vector<Subscriber> subscribers_;
};

} // namespace eng::adnet
