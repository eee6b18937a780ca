#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace zo {

// A signal that threads wait on with a time-out. A manual-reset event stays set
// and releases every waiter until Reset; an auto-reset event releases one
// waiter and resets itself. Every operation is safe on any thread.
class Event {
public:
    enum class Reset { Manual, Auto };

    explicit Event(Reset mode = Reset::Manual, bool initiallySet = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();

    // Blocks until the event is set or the time-out (milliseconds, INFINITE for
    // none) has passed; returns whether the event was set. Does not handle
    // messages meanwhile.
    bool Wait(std::uint32_t timeoutMs);

    bool IsSet() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    const bool autoReset_;
    bool set_;
};

}  // namespace zo
