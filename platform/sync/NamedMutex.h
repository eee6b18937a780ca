#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/sync/SharedSection.h"

namespace zo {

// Results of a wait, with the values callers across the module boundary see.
enum WaitResult : uint32_t {
    kWaitObject0 = 0,          // obtained
    kWaitAbandoned = 0x80,     // obtained; the previous holder died holding it
    kWaitTimeout = 0x102,      // not obtained in time
    kWaitFailed = 0xFFFFFFFF,  // not obtained: the mutex is unusable
};

constexpr uint32_t kWaitInfinite = 0xFFFFFFFF;

// Whether a wait result means the caller now holds the mutex.
constexpr bool WaitObtained(uint32_t result) {
    return result == kWaitObject0 || result == kWaitAbandoned;
}

// A mutex shared by name between the processes of this user. It is held by a
// thread, may be taken again by the thread that holds it (each wait needs its
// release), and a holder that dies does not block the others: the next waiter
// takes it over with kWaitAbandoned and carries on.
//
// A process-shared robust pthread mutex in its own small shared section.
class NamedMutex {
public:
    // Creates the mutex, or opens it when another process made it first; it is
    // not held afterwards. Null (traced) when it cannot be made.
    static std::unique_ptr<NamedMutex> Open(std::string_view name);

    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Waits up to `milliseconds` (kWaitInfinite: without limit; 0: just tries).
    uint32_t Wait(uint32_t milliseconds);
    // Releases one hold of the calling thread; false when it holds none.
    bool Release();

private:
    NamedMutex(std::string name, std::unique_ptr<SharedSection> section);

    std::string name_;
    std::unique_ptr<SharedSection> section_;
};

// Holds a named mutex for a scope, if the wait obtained it.
class NamedMutexHold {
public:
    NamedMutexHold(NamedMutex* mutex, uint32_t milliseconds)
        : mutex_(mutex), status_(mutex != nullptr ? mutex->Wait(milliseconds) : kWaitFailed) {}
    ~NamedMutexHold() {
        if (Obtained()) {
            mutex_->Release();
        }
    }
    NamedMutexHold(const NamedMutexHold&) = delete;
    NamedMutexHold& operator=(const NamedMutexHold&) = delete;

    bool Obtained() const { return WaitObtained(status_); }
    // The result of the wait.
    uint32_t Status() const { return status_; }
    // Releases early; returns the release result (false when not held).
    bool Release() {
        bool released = Obtained() && mutex_->Release();
        status_ = kWaitFailed;
        return released;
    }

private:
    NamedMutex* mutex_;
    uint32_t status_;
};

}  // namespace zo
