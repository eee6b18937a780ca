/*
 * Starts a thread that makes its own queue, records its id, applies the priority and then signals;
 * the constructor blocks until then, so queue_ and id_ are set when it returns. Run marks the body
 * finished and wakes any registered joiner's queue. Join registers the caller's queue and handles
 * sent messages while waiting on finished_, then joins.
 */
#include "platform/thread/MessageThread.h"

#include <utility>

#include "platform/thread/Event.h"
#include "platform/thread/MessageQueue.h"

namespace zo {

MessageThread::MessageThread(std::function<void()> body, ThreadPriority priority) {
    Event started;
    thread_ = std::thread([this, &started, body = std::move(body), priority]() mutable {
        queue_ = MessageQueue::Current();
        id_ = queue_->threadId();
        priorityApplied_ = SetCurrentThreadPriority(priority);
        started.Set();
        Run(body);
    });
    started.Wait(INFINITE);
}

MessageThread::~MessageThread() {
    if (thread_.joinable()) {
        Post(WM_QUIT);
        Join();
    }
}

void MessageThread::Run(const std::function<void()>& body) {
    body();
    finished_.store(true);
    // finished_ is set before the lock, so a joiner either registered already and is woken here,
    // or registers later and finds finished_ true.
    std::lock_guard lock(joinerMutex_);
    if (auto joiner = joiner_.lock()) {
        joiner->Wake();
    }
}

bool MessageThread::Post(std::uint32_t message, WParam wParam, LParam lParam) const {
    return queue_->Post(Message{WindowHandle(), message, wParam, lParam, 0});
}

void MessageThread::Join() {
    if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) {
        return;
    }
    if (auto own = MessageQueue::CurrentIfAny()) {
        {
            std::lock_guard lock(joinerMutex_);
            joiner_ = own;
        }
        own->WaitHandlingSent([this] { return finished_.load(); });
    }
    thread_.join();
}

}  // namespace zo
