#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/thread/Message.h"
#include "platform/wave/WaveTypes.h"

namespace zo {

// The headers queued on one open device, shared between the caller's side
// (WaveOut, WaveIn) and the backend that moves the sound. Every header that
// leaves the queue is marked done and announced to the notification thread with
// one posted message, in the order the headers were queued.
//
// Threads: every call is safe on any thread and takes only the queue's own
// lock, briefly; no call blocks on the device, and no backend is called with
// that lock held, so a backend may call Pull or Push while holding its own
// locks.
class WaveQueue {
public:
    WaveQueue(ThreadId notifyThread, std::uint32_t doneMessage, std::uint32_t handle);
    WaveQueue(const WaveQueue&) = delete;
    WaveQueue& operator=(const WaveQueue&) = delete;

    // --- The caller's side ---

    MMRESULT Prepare(WaveHeader& header);
    // Fails with WAVERR_STILLPLAYING while the header is queued.
    MMRESULT Unprepare(WaveHeader& header);
    // Appends a prepared header that is not queued yet.
    MMRESULT Add(WaveHeader& header);
    // Whether sound moves: output plays (not paused), input records (started).
    void SetRunning(bool running);
    bool running() const;
    // Takes every header off the queue as done, oldest first.
    void CompleteAll();
    // Input stop: the header being filled leaves as done if it holds anything.
    void CompletePartial();
    std::size_t queuedCount() const;

    // --- The backend's side ---

    // Output: copies up to `bytes` of queued sound into dst while running and
    // returns how many were copied. A header whose bytes are all taken is done.
    std::size_t Pull(void* dst, std::size_t bytes);
    // Input: fills queued headers with the captured bytes while running; a
    // header that is full is done. Bytes with no header to go to are dropped.
    void Push(const void* src, std::size_t bytes);

private:
    void CompleteFront();  // expects mutex_ held

    const ThreadId notifyThread_;
    const std::uint32_t doneMessage_;
    const std::uint32_t handle_;
    mutable std::mutex mutex_;
    std::deque<WaveHeader*> queue_;
    std::size_t frontOffset_ = 0;
    bool running_ = false;
};

}  // namespace zo
