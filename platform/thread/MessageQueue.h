#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/thread/Message.h"
#include "platform/thread/QueueWaiter.h"
#include "platform/thread/SentMessage.h"
#include "platform/thread/TimeSource.h"

namespace zo {

// Which messages a read takes: those for one window (or, with no window, every
// message of the thread), with a number in [first, last] (0 and 0 for every
// number). WM_QUIT is taken whatever the filter says.
struct MessageFilter {
    WindowHandle hwnd;
    std::uint32_t first = 0;
    std::uint32_t last = 0;

    bool Matches(const Message& message) const;
};

// The message queue of one thread. A thread gets its queue on first use
// (Current); the queue closes when the thread ends, after which posts and sends
// to it fail and every message still waiting for an answer is completed as not
// delivered, so no sender waits on a thread that is gone.
//
// A queue has three inputs, read in this order:
//   1. sent messages: handled inside every read and while the thread waits for
//      the answer to its own send; never returned to the caller;
//   2. posted messages, first in, first out, then a pending quit request;
//   3. timers: a timer that has fallen due yields one WM_TIMER when the queue is
//      read and nothing else is waiting; ticks missed meanwhile are merged.
//
// Timers, the time-out of WaitForInput and the time stamps of messages follow
// the queue's time source: the monotonic clock, or a clock a test drives
// (UseTime). The deadline of WaitHandlingSent is always on the monotonic clock.
//
// Threads: Post, PostSent, Wake and the timer calls are safe on any thread and
// never block for longer than a short lock. The reading calls (Get, Peek,
// WaitForInput, WaitHandlingSent, HandleSentMessages, PostQuit) belong to the
// owning thread and fail on any other; they run sent messages' handlers on the
// calling thread, with no lock held.
class MessageQueue {
public:
    using Clock = std::chrono::steady_clock;

    // The most posted messages a queue holds; a post beyond it fails.
    static constexpr std::size_t kPostLimit = 10000;
    // Timer periods are at least this many milliseconds.
    static constexpr std::uint32_t kMinimumTimerPeriodMs = 10;

    // The calling thread's queue, made on first use. Never null.
    static std::shared_ptr<MessageQueue> Current();
    // The calling thread's queue if it has one already.
    static std::shared_ptr<MessageQueue> CurrentIfAny();
    // The queue of the thread with that id, or null when that thread has none
    // (or has ended).
    static std::shared_ptr<MessageQueue> ForThread(ThreadId id);

    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    ThreadId threadId() const { return threadId_; }
    bool IsCurrentThread() const;
    bool IsClosed() const;

    // --- Any thread ---

    // Appends a posted message. Fails when the queue is closed or full.
    bool Post(const Message& message);
    // Puts a message on the sent path; the queue keeps a reference until it has
    // completed it. Fails (without completing it) when the queue is closed.
    bool PostSent(std::shared_ptr<SentMessage> message);
    // Wakes the owning thread so that a wait re-checks its condition.
    void Wake();

    // Puts the queue's timers, time-outs and time stamps on `time` (SystemTime()
    // unless changed); timers already set keep their due moments. Tests hand a
    // DrivenClock here before they set timers.
    void UseTime(std::shared_ptr<TimeSource> time);
    // The queue's time now.
    Clock::time_point Now() const;

    // Starts or restarts timer (hwnd, id) with the given period. With no window
    // and id 0 the queue picks a fresh id. Returns the id, or 0 on failure.
    std::uint64_t SetTimer(WindowHandle hwnd, std::uint64_t id, std::uint32_t periodMs);
    // Stops the timer; returns whether it existed. No WM_TIMER of it is
    // returned afterwards.
    bool KillTimer(WindowHandle hwnd, std::uint64_t id);
    // Stops every timer of the window.
    void KillTimers(WindowHandle hwnd);

    // The QS_ flags (of those asked for) that describe what is waiting.
    std::uint32_t Status(std::uint32_t wanted) const;

    // --- Owning thread only ---

    // What Get returns when its stop condition ended the wait.
    static constexpr int kStopped = -2;

    // Blocks until a message passes the filter and takes it: returns 1, or 0
    // for WM_QUIT, or -1 when called on another thread. With a stop condition it
    // returns kStopped, taking nothing, once stop() holds; stop() is checked with
    // the queue's lock held (quick, no calls into the queue) whenever the queue
    // wakes, and Wake() makes it re-checked.
    int Get(Message& out, const MessageFilter& filter = {}, const std::function<bool()>& stop = {});
    // Takes (PM_REMOVE) or copies (PM_NOREMOVE) the first message that passes
    // the filter without waiting; returns whether there was one.
    bool Peek(Message& out, const MessageFilter& filter, std::uint32_t flags);
    // Blocks until a message for Get is available or the time-out passes
    // (INFINITE for none); returns whether one is.
    bool WaitForInput(std::uint32_t timeoutMs = INFINITE);
    // Records a quit request: Get returns WM_QUIT (wParam = exitCode) once no
    // posted message is left.
    void PostQuit(int exitCode);
    // Handles sent messages until ready() holds or the deadline passes; returns
    // ready(). ready() is called with the queue's lock held, so it must be quick
    // and must not call back into the queue; Wake() makes it re-checked.
    bool WaitHandlingSent(const std::function<bool()>& ready,
                          std::optional<Clock::time_point> deadline = std::nullopt);
    // Handles every sent message waiting now; returns whether there was one.
    bool HandleSentMessages();
    // How deep the thread is inside handlers of sent messages (0 when none).
    int SentMessageDepth() const { return sentDepth_; }

    // Installs (or, with null, removes) the waiter through which Get and
    // WaitForInput wait from now on (see QueueWaiter.h). WaitHandlingSent
    // keeps waiting on the queue alone: a thread waiting for the answer to its
    // own send handles only sent messages, whatever else arrives. Returns false
    // on other threads.
    bool SetWaiter(std::shared_ptr<QueueWaiter> waiter);
    // When the next timer of the thread falls due, if it has any.
    std::optional<Clock::time_point> NextTimerDue() const;

private:
    struct Timer {
        WindowHandle hwnd;
        std::uint64_t id;
        Clock::duration period;
        Clock::time_point due;
    };
    class Directory;
    struct Holder;

    explicit MessageQueue(ThreadId threadId);
    static Holder& ThisThread();
    void Close();

    // All of these expect mutex_ held.
    bool TakePosted(Message& out, const MessageFilter& filter, bool remove);
    bool TakeQuit(Message& out, bool remove);
    bool TakeTimer(Message& out, const MessageFilter& filter, bool remove, Clock::time_point now);
    std::optional<Clock::time_point> NextTimerDue(const MessageFilter& filter) const;
    bool TakeAny(Message& out, const MessageFilter& filter, bool remove);
    void WaitLocked(std::unique_lock<std::mutex>& lock, std::optional<Clock::time_point> until);
    // Waits through the waiter when there is one (dropping the lock meanwhile).
    void WaitForChange(std::unique_lock<std::mutex>& lock, std::optional<Clock::time_point> until);
    // Wakes every wait on the queue: its condition and the waiter.
    void NotifyLocked();
    // Runs waiting sent messages, dropping and re-taking the lock around each.
    bool HandleSentLocked(std::unique_lock<std::mutex>& lock);

    const ThreadId threadId_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    std::deque<Message> posted_;
    std::deque<std::shared_ptr<SentMessage>> sent_;
    std::vector<Timer> timers_;
    std::uint64_t nextThreadTimerId_ = 1;
    bool quitPending_ = false;
    int quitCode_ = 0;
    int sentDepth_ = 0;  // Owning thread only.
    std::shared_ptr<QueueWaiter> waiter_;
    std::shared_ptr<TimeSource> time_ = SystemTime();
    // Last, so that it goes first: no wake from the time source reaches a queue
    // that is being taken apart.
    TimeSource::Subscription timeWake_;
};

}  // namespace zo
