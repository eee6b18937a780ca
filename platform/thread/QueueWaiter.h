#pragma once

#include <chrono>
#include <optional>

namespace zo {

// How a thread waits when its message queue has nothing for it.
//
// Without a waiter, a thread that reads its queue sleeps on the queue's own
// condition. A thread that must serve a second event source at the same time
// (the user-interface thread, which also runs the toolkit's event dispatcher)
// installs a waiter on its queue: the queue's reads then wait by calling Wait,
// so the other source's events are handled while the queue is empty, and
// every post, send, timer change or Wake calls Wake, so the other source's
// wait ends as soon as the queue has something.
class QueueWaiter {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~QueueWaiter() = default;

    // Owning thread, no lock of the queue held: waits until Wake is called or
    // `until` passes (none: no limit). May return early; the queue checks its
    // condition again each time. A Wake that came before the call must make it
    // return at once.
    virtual void Wait(std::optional<Clock::time_point> until) = 0;

    // Any thread, with the queue's lock held: makes a running or the next Wait
    // return soon. Quick, never blocks, never calls back into the queue.
    virtual void Wake() = 0;
};

}  // namespace zo
