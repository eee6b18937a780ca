#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/thread/CurrentThread.h"
#include "platform/thread/Message.h"

namespace zo {

class MessageQueue;

// A thread with a message queue, owned like any RAII object. The queue exists
// before the constructor returns, so messages may be posted to it at once; the
// body runs on the new thread (at the asked-for priority) and usually reads its
// queue with GetMessage until WM_QUIT. Destroying the object posts WM_QUIT to
// the thread and waits for the body to return, so a body must end on WM_QUIT
// (or earlier).
class MessageThread {
public:
    explicit MessageThread(std::function<void()> body,
                           ThreadPriority priority = ThreadPriority::Normal);
    ~MessageThread();
    MessageThread(const MessageThread&) = delete;
    MessageThread& operator=(const MessageThread&) = delete;

    ThreadId id() const { return id_; }

    // Posts a thread message (hwnd 0) to the thread; any thread. Fails once the
    // thread has ended.
    bool Post(std::uint32_t message, WParam wParam = 0, LParam lParam = 0) const;

    // Whether the asked-for priority took effect (see SetCurrentThreadPriority).
    bool priorityApplied() const { return priorityApplied_; }

    // Whether the body has returned.
    bool finished() const { return finished_.load(); }

    // Waits for the body to return and the thread to end. While it waits, the
    // calling thread still handles messages sent to it, so a body that sends to
    // the caller's windows on its way out cannot deadlock. Calling it on the
    // thread itself, or again, does nothing.
    void Join();

private:
    void Run(const std::function<void()>& body);

    std::shared_ptr<MessageQueue> queue_;
    ThreadId id_ = 0;
    bool priorityApplied_ = false;
    std::atomic<bool> finished_{false};
    std::mutex joinerMutex_;
    std::weak_ptr<MessageQueue> joiner_;
    std::thread thread_;
};

}  // namespace zo
